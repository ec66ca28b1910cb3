#!/usr/bin/env bash
# Runs one build's ctest suites for scripts/test.sh and scripts/test-i386.sh:
#   bash scripts/run-ctest.sh <build dir> <stage> <results folder> <jobs> [ctest args...]
# The results folder receives ctest's JUnit file (<stage>.xml) and the cases each
# suite wrote (<build dir>/test-cases/, kept as cases/<stage>/), so that the
# closing count (scripts/count-tests.py) sees cases that skipped themselves inside
# a passing suite. Exits with ctest's code.
set -euo pipefail
dir=$1 stage=$2 results=$3 jobs=$4
shift 4
mkdir -p "$dir/test-cases" "$results/cases"
rm -f "$dir/test-cases/"*.xml # a suite that did not run leaves none
rc=0
# Two slots a core: suites that compute take two each (their PROCESSORS), lab
# suites, which mostly wait, one each.
ctest --test-dir "$dir" --output-on-failure -j "$((2 * jobs))" --output-junit "$results/$stage.xml" "$@" || rc=$?
rm -rf "${results:?}/cases/$stage"
cp -r "$dir/test-cases" "$results/cases/$stage"
exit $rc
