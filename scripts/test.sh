#!/usr/bin/env bash
# Installs what is missing, builds Corvane and runs every test:
#   1. the whole program (warnings as errors) and all ctest suites, root-only
#      network-namespace suites included when run as root;
#   2. the core without Qt under AddressSanitizer + UndefinedBehaviorSanitizer
#      (this build also proves that base/ net/ core/ reports/ never need Qt);
#   3. the i386 deliverable (corvane32) and its unit tests: run natively where
#      this kernel executes i386 programs, else under user-mode emulation
#      (qemu-i386); CORVANE_I386_EMULATE=1 forces the emulation;
#   4. every libFuzzer target for a bounded time (FUZZ_SECONDS, default 20).
# Under CI (any CI value but empty, 0 or false) a skipped suite or case (a missing
# tool, no root) is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh test

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}
started=$SECONDS
# Each stage says when it starts, so a slow machine shows where its time went.
stage() { printf '== [%dm%02ds] %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) "$*"; }
echo "-- this machine has $jobs cores: builds, ctest and the fuzz targets run $jobs at once" \
  "(ctest runs lab suites, which mostly wait, two to a core)"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

status=0

# The test builds keep line tables only (-g1): enough for every backtrace and
# sanitizer report, and a quarter cheaper to compile than full debug information.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
             -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

stage "build: program and tests"
# Each configured build gets its leave-out list afresh, so none stays in its cache.
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON "${line_tables[@]}" \
  -DCORVANE_ROOT_SUITES=ON -DCORVANE_TEST_LEAVE_OUT= >/dev/null
cmake --build build/main -j "$jobs"
bash scripts/run-ctest.sh build/main main "$results" "$jobs" || status=1

stage "build: core without Qt, AddressSanitizer + UndefinedBehaviorSanitizer"
# The suites that need root run in the first stage only, so they are not built here.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_GUI=OFF -DCORVANE_SANITIZE=ON \
  -DCORVANE_WERROR=ON -DCORVANE_BENCHMARKS=OFF -DCORVANE_ROOT_SUITES=OFF -DCORVANE_TEST_LEAVE_OUT= \
  "${line_tables[@]}" >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  bash scripts/run-ctest.sh build/asan asan "$results" "$jobs" -LE 'root|benchmark' || status=1

stage "build: i386 deliverable (corvane32) and its unit tests"
bash scripts/test-i386.sh "$jobs" "$results" || status=1

stage "build: fuzz targets"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_GUI=OFF -DCORVANE_TESTS=OFF -DCORVANE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
# Each target runs alone (libFuzzer is single-threaded), as many at once as there are cores.
fuzz_one() { # <target>: exit 0 when the bounded run found nothing
  local target=$1 exe work corpus
  exe=$(find build/fuzz -type f -name "$target" -perm -u+x | head -n1)
  corpus="$root/fuzz/corpus/$target"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/"
  if "$exe" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$work" \
      >"$results/$target.log" 2>&1; then
    echo "-- fuzz $target: ${fuzz_seconds}s, nothing found"
    rm -rf "$work"; return 0
  fi
  echo "-- fuzz $target: FAILED"; tail -n 40 "$results/$target.log"
  rm -rf "$work"; return 1
}
export -f fuzz_one
export root results fuzz_seconds
fuzz_pass=0 fuzz_fail=0
while read -r line; do
  case "$line" in
    ok:*) fuzz_pass=$((fuzz_pass + 1)) ;;
    fail:*) fuzz_fail=$((fuzz_fail + 1)); status=1 ;;
    *) echo "$line" ;;
  esac
done < <(grep -v '^$' build/fuzz/fuzzers.txt |
  xargs -r -P "$jobs" -I{} bash -c 'if fuzz_one "$1"; then echo "ok:$1"; else echo "fail:$1"; fi' _ {})

stage "all stages done; counting"
# One closing line over every suite and fuzz target; each skip is named with its reason.
python3 scripts/count-tests.py "$results" "$fuzz_pass" "$fuzz_fail" "${CI:-}" || status=1
exit $status
