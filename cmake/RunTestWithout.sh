#!/bin/sh
# Runs a test program with every case but those named, through an emulator when
# one is given. A name that is no case of the program is an error, so that a
# renamed case is neither run again nor silently dropped. The program's exit code
# is the script's (77 stays a skipped suite).
#   sh RunTestWithout.sh gtest|qtest <program> <case>[,<case>...] [<emulator>...] -- [<program arguments>...]
# A GoogleTest case is named <TestSuite>.<Test> as --gtest_list_tests shows it.
set -euf # no globbing: names and emulator words are split on blanks only
kind=$1 program=$2 leave=$3
shift 3
emulator=""
while [ "$1" != -- ]; do
  emulator="$emulator $1"
  shift
done
shift

if [ "$kind" = gtest ]; then
  cases=$($emulator "$program" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
else
  cases=$($emulator "$program" -functions | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p')
fi
[ -n "$cases" ] || { echo "$program: lists no cases" >&2; exit 1; }
for name in $(echo "$leave" | tr , ' '); do
  if ! printf '%s\n' "$cases" | grep -qxF "$name"; then
    echo "$program has no test case $name to leave out (CORVANE_TEST_LEAVE_OUT)" >&2
    exit 1
  fi
done
echo "left out: $leave"

if [ "$kind" = gtest ]; then
  exec $emulator "$program" "$@" "--gtest_filter=-$(echo "$leave" | tr , :)"
fi
# Qt Test has no exclusion switch: the other functions are named instead.
run=$(printf '%s\n' "$cases" | grep -vxF "$(echo "$leave" | tr , '\n')") || {
  echo "$program: every case is left out" >&2
  exit 1
}
exec $emulator "$program" "$@" $run
