#!/usr/bin/env bash
# check_format_test.sh <source tree> <work folder>
# Copies scripts/format, scripts/check-format and .clang-format into a new git repository in <work folder> with
# files laid out and not, and checks what the check says before and after scripts/format.
set -euo pipefail
source_tree="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/scripts" "$work/src" "$work/tests/fixtures"
cp "$source_tree/scripts/format" "$source_tree/scripts/check-format" "$work/scripts/"
cp "$source_tree/.clang-format" "$work/"
cd "$work"
git init -q .

fail() { echo "FAIL: $*"; exit 1; }

printf 'int laidOut(int value)\n{\n    return value + 1;\n}\n' > src/laid_out.cpp
printf 'int   crowded( int value ){return value+1;}\n' > "src/name with blanks.cpp"
printf 'struct Header{int a;};\n' > src/header.h
# A fixture is input kept byte for byte: never named, never rewritten.
printf 'int   fixture( ){return 0;}\n' > tests/fixtures/sample.cpp
git add src/laid_out.cpp "src/name with blanks.cpp" tests/fixtures/sample.cpp
# src/header.h stays untracked: a new file is checked before it is added.
fixture_before=$(cat tests/fixtures/sample.cpp)

status=0
output=$(bash scripts/check-format 2>&1) || status=$?
echo "$output"
[ "$status" = 1 ] || fail "the check exited with $status on unformatted files, not 1"
grep -qxF '  src/name with blanks.cpp' <<<"$output" || fail "src/name with blanks.cpp is not named"
grep -qxF '  src/header.h' <<<"$output" || fail "the untracked src/header.h is not named"
! grep -q 'laid_out.cpp' <<<"$output" || fail "the laid-out file is named"
! grep -q 'fixtures' <<<"$output" || fail "a fixture is named"
grep -q '(2 files;' <<<"$output" || fail "the count of files is not 2"

bash scripts/format
output=$(bash scripts/check-format 2>&1) || fail "the check fails after scripts/format: $output"
[ -z "$output" ] || fail "the check says something after scripts/format: $output"
[ "$(cat tests/fixtures/sample.cpp)" = "$fixture_before" ] || fail "scripts/format rewrote a fixture"
grep -qF 'return value + 1;' "src/name with blanks.cpp" || fail "scripts/format did not lay out the file"

# A second run changes nothing.
before=$(cat "src/name with blanks.cpp" src/header.h src/laid_out.cpp | md5sum)
bash scripts/format
[ "$(cat "src/name with blanks.cpp" src/header.h src/laid_out.cpp | md5sum)" = "$before" ] ||
  fail "a second scripts/format changed a file"
echo "PASS"
