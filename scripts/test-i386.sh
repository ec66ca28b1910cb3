#!/usr/bin/env bash
# The i386 stage of scripts/test.sh, also runnable alone: builds the i386
# deliverable (corvane32) with its unit tests and runs every suite that needs
# no root. Where this machine executes i386 programs they run as they are;
# where it does not, ctest runs each suite under user-mode emulation
# (qemu-i386, as CMAKE_CROSSCOMPILING_EMULATOR), and a suite that starts a
# program of this build starts it through the same emulator.
# CORVANE_I386_EMULATE=1 forces the emulation.
#   bash scripts/test-i386.sh [jobs] [results folder]
# The results folder receives ctest's JUnit file (i386.xml) and the case files
# of the suites (cases/i386/), as scripts/test.sh counts them.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${1:-$(nproc)}
results=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$results" ] || results=$work

# One tiny i386 program, run once, tells whether the kernel executes them.
printf 'int main(void) { return 0; }\n' | gcc -m32 -x c -o "$work/probe" -
emulator="" leave_out=""
if [ "${CORVANE_I386_EMULATE:-0}" = 1 ]; then
  why="forced by CORVANE_I386_EMULATE=1"
elif "$work/probe" 2>/dev/null; then
  why=""
else
  why="this kernel does not execute i386 programs"
fi
if [ -n "$why" ]; then
  emulator=$(command -v qemu-i386) || {
    echo "test-i386: $why, and qemu-i386 is missing (Debian's qemu-user; scripts/install-deps.sh installs it)" >&2
    exit 1
  }
  echo "-- i386 suites run under user-mode emulation ($emulator): $why"
  # qemu-i386 gives a thread of a multi-threaded i386 program another thread's
  # thread-local storage once a signal handler of it returns, so Qt no longer
  # knows its own threads. These cases end the program by SIGTERM; they still
  # run natively (stage 1, and here on a kernel that executes i386 programs).
  leave_out="test_gui_mainwindow.endOfSession;test_gui_instance.secondProcessHandsOverAndEnds"
  echo "-- left out under emulation (SIGTERM handling; qemu-i386 swaps thread-local storage after a signal):" \
    "${leave_out//;/, }"
else
  echo "-- i386 suites run natively: this kernel executes i386 programs"
fi

# Optimised without debug information (-O2, cheaper to compile than -O3); the
# benchmarks and the suites that need root, which never run here, are built
# (x86-64) and run in stage 1. Empty emulator values clear what an earlier run
# left in the cache, and so does the leave-out list.
cmake -S . -B build/i386 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCORVANE_WERROR=ON -DCORVANE_BENCHMARKS=OFF -DCORVANE_ROOT_SUITES=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
  -DCORVANE_TEST_LEAVE_OUT="$leave_out" >/dev/null
cmake --build build/i386 -j "$jobs"

bash scripts/run-ctest.sh build/i386 i386 "$results" "$jobs" -LE 'root|benchmark'
