#!/usr/bin/env python3
"""Writes resources/OUI.txt, the built-in vendor table, from the IEEE MA-L registry.

Source: the registry as Debian's ieee-data package ships it (/usr/share/ieee-data/oui.csv).
The committed table was generated from ieee-data 20220827.1, registry downloaded on
2022-08-27 (its .lastupdate stamp 1661630937).

Output, one line per 24-bit prefix in ascending order, UTF-8 without byte-order mark:
    XX-XX-XX<TAB>Vendor name<LF>
Names lose leading and trailing blanks; a control character inside a name (the registry
has stray tabs) becomes a blank, so that the tab stays the only field separator. A prefix
that the registry lists more than once keeps its first entry.

Usage: scripts/make-oui.py [registry.csv] [output]
"""
import csv
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SOURCE = "/usr/share/ieee-data/oui.csv"
DEFAULT_OUTPUT = os.path.join(HERE, "..", "resources", "OUI.txt")

ASSIGNMENT = re.compile(r"^[0-9A-Fa-f]{6}$")
CONTROL = re.compile(r"[\x00-\x1f\x7f]")


def clean_name(name):
    return CONTROL.sub(" ", name).strip()


def read_registry(path):
    vendors = {}
    with open(path, encoding="utf-8", newline="") as f:
        rows = csv.reader(f)
        header = next(rows, None)
        if not header or header[:3] != ["Registry", "Assignment", "Organization Name"]:
            raise SystemExit(f"{path}: not an IEEE registry CSV (header {header!r})")
        for row in rows:
            if len(row) < 3 or row[0] != "MA-L" or not ASSIGNMENT.match(row[1]):
                continue
            key = int(row[1], 16)
            name = clean_name(row[2])
            if name and key not in vendors:
                vendors[key] = name
    return vendors


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    output = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUTPUT
    vendors = read_registry(source)
    if not vendors:
        raise SystemExit(f"{source}: no MA-L assignments")
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        for key in sorted(vendors):
            f.write("%02X-%02X-%02X\t%s\n" % (key >> 16, (key >> 8) & 0xFF, key & 0xFF, vendors[key]))
    print(f"{output}: {len(vendors)} prefixes", file=sys.stderr)


if __name__ == "__main__":
    main()
