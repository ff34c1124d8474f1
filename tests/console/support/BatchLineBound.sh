#!/bin/sh
# Batch input is read line by line up to 65535 characters: a longer line (endless or binary input among them)
# ends the batch with a message and status 1, before anything past it runs; a line at the limit still runs.
# $1: the console program.
set -u
program=$1
work=$(mktemp -d /tmp/tolm-batch-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
long() { # a line of echo and $1 characters in all
    printf 'echo '
    head -c $(($1 - 5)) /dev/zero | tr '\0' 'x'
    printf '\n'
}

# Endless binary input: named and ended.
"$program" --batch </dev/zero >out 2>err
rc=$?
[ $rc -eq 1 ] || fail "/dev/zero: status $rc"
grep -q "input line 1 is longer than 65535 characters" err || fail "/dev/zero: no message: $(head -c 300 err)"

# A line past the limit between two commands: the first runs, nothing after it.
{ echo "echo before"; long 65536; echo "echo after"; } >in
"$program" --batch <in >out 2>err
rc=$?
[ $rc -eq 1 ] || fail "long line: status $rc"
grep -qx "before" out || fail "long line: the command before it did not run"
grep -q "after" out && fail "long line: the command after it ran"
grep -q "input line 2 is longer than 65535 characters" err || fail "long line: no message: $(head -c 300 err)"

# A line at the limit runs, and so does the next.
{ long 65535; echo "echo after"; } >in
"$program" --batch <in >out 2>err
rc=$?
[ $rc -eq 0 ] || fail "line at the limit: status $rc"
grep -qx "after" out || fail "line at the limit: the next command did not run"
exit $failed
