#!/bin/sh
# Checks that no floor's library needs a symbol that only a floor above it defines: an include may be kept down by
# the include roots, but a declaration written by hand (or a hook filled in from above) still links upwards.
#   check_links.sh <nm> <library of the lowest floor> ... <library of the highest floor>
nm=$1
shift
status=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
for library in "$@"; do
  i=$((i + 1))
  "$nm" --defined-only --extern-only --format=posix "$library" 2>/dev/null \
    | awk '$2 != "U" && $2 != "w" && $2 != "v" { print $1 }' | sort -u > "$tmp/defined.$i"
  "$nm" --undefined-only --format=posix "$library" 2>/dev/null | awk '{ print $1 }' | sort -u > "$tmp/undefined.$i"
done
count=$i
i=1
while [ $i -le $count ]; do
  # What floor i needs and does not define itself, against what the floors above it define.
  comm -23 "$tmp/undefined.$i" "$tmp/defined.$i" > "$tmp/needed"
  j=$((i + 1))
  while [ $j -le $count ]; do
    comm -12 "$tmp/needed" "$tmp/defined.$j" > "$tmp/upward"
    if [ -s "$tmp/upward" ]; then
      eval lower=\${$i}
      eval upper=\${$j}
      printf '%s needs symbols of %s, a floor above it:\n' "$(basename "$lower")" "$(basename "$upper")"
      c++filt < "$tmp/upward" | sed 's/^/  /'
      status=1
    fi
    j=$((j + 1))
  done
  i=$((i + 1))
done
exit $status
