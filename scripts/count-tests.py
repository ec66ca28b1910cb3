#!/usr/bin/env python3
"""The closing count of scripts/test.sh: one line over every suite of every stage.

  count-tests.py <results folder> <fuzz targets passed> <fuzz targets failed> [<CI value>]

The folder holds ctest's JUnit file of each stage (<stage>.xml) and the cases its
suites wrote (cases/<stage>/<suite>.xml, GoogleTest's XML or Qt Test's JUnit). A
suite counts as skipped when it skipped as a whole (exit 77) or when any of its
cases skipped itself; each skip is named with its reason. Under CI (any CI value
but empty, 0 or false) a skip is a failure. Exits 1 when anything failed.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET


def is_ci(value):
    return value.strip().lower() not in ("", "0", "false")


def last_line(text):
    lines = [line.strip() for line in (text or "").splitlines() if line.strip()]
    return lines[-1] if lines else ""


def skipped_cases(path):
    """Each case of a suite's case file that skipped itself, with its reason."""
    found = []
    for case in ET.parse(path).getroot().iter("testcase"):
        skip = case.find("skipped")
        if skip is None and case.get("result") != "skipped":
            continue
        why = last_line(skip.get("message") or skip.text) if skip is not None else ""
        name = ".".join(part for part in (case.get("classname"), case.get("name")) if part)
        found.append(name + (f": {why}" if why else ""))
    return found


def suite_result(suite, cases):
    """'passed', 'failed' or 'skipped', and what to say about it."""
    status = suite.get("status", "")
    whole = suite.find("skipped")
    why = whole.get("message", "") if whole is not None else ""
    if suite.find("failure") is not None or suite.find("error") is not None or status == "fail" \
            or why.startswith("Unable to find executable"):
        return "failed", []
    if whole is not None or status in ("notrun", "disabled"):
        if os.path.exists(cases):
            # A suite that skips as a whole ends before any case runs.
            return "failed", [f"reported skipped as a whole ({why or status}) after its cases ran"]
        output = last_line(suite.findtext("system-out"))
        return "skipped", [f"the whole suite skipped ({why or status}" + (f": {output})" if output else ")")]
    if not os.path.exists(cases):
        return "passed", []
    try:
        reasons = skipped_cases(cases)
    except ET.ParseError as error:
        return "failed", [f"its case file is unreadable ({error})"]
    return ("skipped", reasons) if reasons else ("passed", [])


def main(results, passed, failed, ci_value=""):
    skipped = []
    for path in sorted(glob.glob(os.path.join(results, "*.xml"))):
        stage = os.path.basename(path)[:-4]
        for suite in ET.parse(path).getroot().iter("testcase"):
            name = suite.get("name", "")
            result, notes = suite_result(suite, os.path.join(results, "cases", stage, name + ".xml"))
            if result == "failed":
                failed += 1
                for note in notes:
                    print(f"failed: {stage}/{name}: {note}")
            elif result == "skipped":
                skipped.append(f"{stage}/{name}: " + "; ".join(notes))
            else:
                passed += 1
    for line in skipped:
        print("skipped:", line)
    if is_ci(ci_value) and skipped:
        print(f"CI={ci_value}: every skip above counts as a failure")
        failed += len(skipped)
        skipped = []
    print(f"tests: {passed} passed, {failed} failed, {len(skipped)} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else ""))
