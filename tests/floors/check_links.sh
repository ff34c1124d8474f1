#!/bin/sh
# Checks that no floor's library needs a symbol that only a floor it does not stand on defines: an include may be
# kept down by the include roots, but a declaration written by hand (or a hook filled in from above) still links
# upwards or sideways.
#   check_links.sh <nm> <floor> ... <floor>
# A floor is its library's file, either alone (it stands on every floor named before it: the floors given bottom
# to top) or as "<library>=<library>,<library>..." (it stands on exactly those, each also named as a floor; side by
# side columns of floors are written this way).
nm=$1
shift
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
for floor in "$@"; do
  i=$((i + 1))
  library=${floor%%=*}
  echo "$library" > "$tmp/name.$i"
  echo "$floor" > "$tmp/floor-line.$i"
  "$nm" --defined-only --extern-only --format=posix "$library" 2>/dev/null \
    | awk '$2 != "U" && $2 != "w" && $2 != "v" { print $1 }' | sort -u > "$tmp/defined.$i"
  "$nm" --undefined-only --format=posix "$library" 2>/dev/null | awk '{ print $1 }' | sort -u > "$tmp/undefined.$i"
done
count=$i

# Indexes of the floors floor i stands on, one a line.
stands_on() {
  floor=$(cat "$tmp/floor-line.$1")
  case $floor in
  *=*)
    echo "${floor#*=}" | tr ',' '\n' | while read -r below; do
      [ -n "$below" ] || continue
      k=1
      while [ $k -le $count ]; do
        if [ "$(cat "$tmp/name.$k")" = "$below" ]; then
          echo $k
          break
        fi
        k=$((k + 1))
      done
      if [ $k -gt $count ]; then
        echo "a floor stands on $below, which is not one of the floors named" >&2
        echo 0
      fi
    done
    ;;
  *)
    k=1
    while [ $k -lt "$1" ]; do
      echo $k
      k=$((k + 1))
    done
    ;;
  esac
}

i=1
while [ $i -le $count ]; do
  stands_on $i > "$tmp/below"
  if grep -qx 0 "$tmp/below"; then
    status=1
  fi
  # What floor i needs and neither it nor a floor it stands on defines, against what the other floors define.
  cp "$tmp/undefined.$i" "$tmp/needed"
  for k in $i $(cat "$tmp/below"); do
    [ "$k" -ge 1 ] || continue
    comm -23 "$tmp/needed" "$tmp/defined.$k" > "$tmp/left"
    mv "$tmp/left" "$tmp/needed"
  done
  j=1
  while [ $j -le $count ]; do
    if [ $j -ne $i ] && ! grep -qx $j "$tmp/below"; then
      comm -12 "$tmp/needed" "$tmp/defined.$j" > "$tmp/beyond"
      if [ -s "$tmp/beyond" ]; then
        printf '%s needs symbols of %s, a floor it does not stand on:\n' "$(basename "$(cat "$tmp/name.$i")")" \
          "$(basename "$(cat "$tmp/name.$j")")"
        c++filt < "$tmp/beyond" | sed 's/^/  /'
        status=1
      fi
    fi
    j=$((j + 1))
  done
  i=$((i + 1))
done
exit $status
