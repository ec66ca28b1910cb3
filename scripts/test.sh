#!/usr/bin/env bash
# Installs what is missing, builds Corvane and runs every test:
#   1. the whole program (warnings as errors) and all ctest suites, root-only
#      network-namespace suites included when run as root;
#   2. the core without Qt under AddressSanitizer + UndefinedBehaviorSanitizer
#      (this build also proves that base/ net/ core/ reports/ never need Qt);
#   3. the i386 deliverable (corvane32) and its unit tests;
#   4. every libFuzzer target for a bounded time (FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

run_ctest() { # <build dir> <name> [ctest args...]
  local dir=$1 name=$2; shift 2
  local rc=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$results/$name.xml" "$@" || rc=$?
  return $rc
}

status=0

echo "== build: program and tests"
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON >/dev/null
cmake --build build/main -j "$jobs"
run_ctest build/main main || status=1

echo "== build: core without Qt, AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_GUI=OFF -DCORVANE_SANITIZE=ON \
  -DCORVANE_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build/asan asan -LE 'root|benchmark' || status=1

echo "== build: i386 deliverable (corvane32) and its unit tests"
cmake -S . -B build/i386 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake >/dev/null
cmake --build build/i386 -j "$jobs"
run_ctest build/i386 i386 -LE 'root|benchmark' || status=1

echo "== build: fuzz targets"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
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

# One closing line over every suite: ctest cases (from the JUnit files) and fuzz targets.
python3 - "$results" "$fuzz_pass" "$fuzz_fail" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
passed = int(sys.argv[2]); failed = int(sys.argv[3]); skipped = 0
for f in glob.glob(sys.argv[1] + "/*.xml"):
    for case in ET.parse(f).getroot().iter("testcase"):
        st = case.get("status", "")
        if case.find("failure") is not None or case.find("error") is not None or st == "fail":
            failed += 1
        elif case.find("skipped") is not None or st in ("notrun", "disabled"):
            skipped += 1
        else:
            passed += 1
print(f"tests: {passed} passed, {failed} failed, {skipped} skipped")
PY
exit $status
