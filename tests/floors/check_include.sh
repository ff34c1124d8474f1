#!/bin/sh
# Compiles one include with a floor's include path.
#   check_include.sh <compiler> <include dirs, ;-separated> <header> found|missing
# found: the header must compile; missing: the compiler must not find it (an include that runs up a floor).
compiler=$1 dirs=$2 header=$3 expect=$4
set --
old_ifs=$IFS
IFS=';'
for dir in $dirs; do
  set -- "$@" "-I$dir"
done
IFS=$old_ifs
output=$(printf '#include "%s"\n' "$header" | "$compiler" -std=c++20 -fPIC -fsyntax-only -x c++ "$@" - 2>&1)
status=$?
case $expect in
  found)
    [ $status -eq 0 ] && exit 0
    printf '%s should compile here:\n%s\n' "$header" "$output"; exit 1 ;;
  missing)
    printf '%s' "$output" | grep -q "$header: No such file or directory" && exit 0
    printf '%s should not be found here:\n%s\n' "$header" "$output"; exit 1 ;;
esac
exit 2
