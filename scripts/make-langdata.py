#!/usr/bin/env python3
"""Assembles resources/LANGDATA.txt from resources/lang/<Language>.txt.

Each source file is one whole section: the "[Language]" line, then one
"English text = translation" line per text, in the order of English.txt,
with optional ";" comment lines naming groups of texts (the same in every
file; English.txt starts with extra comments for translators).

The output is UTF-8 with a byte-order mark and CR LF line ends; every section
but the last is followed by one empty line. The program parses this file at
start-up and refuses to start on a duplicate section or text, so every defect
found here stops the build of the data instead.

Usage: make-langdata.py [--check]   (--check: fail when LANGDATA.txt is stale)
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_DIR = ROOT / "resources" / "lang"
OUTPUT = ROOT / "resources" / "LANGDATA.txt"

# Order of the sections in the data; English comes first and is the reference.
SECTIONS = [
    "English", "Russian", "Chinese (Simplified)", "Dutch", "French", "Swedish",
    "Czech", "Italian", "Portuguese", "German", "Polish", "Norwegian",
    "Chinese (Traditional)", "Spanish", "Japanese", "Korean", "Finnish", "Danish",
]

# Format directives as the program's Format sees them (%s, %d, %u, %5.2f, %%).
PLACEHOLDER = re.compile(r"%(?:%|[-0-9.:*]*[A-Za-z])")


class LangError(Exception):
    pass


class Section:
    def __init__(self, name):
        self.name = name
        self.lines = []      # output lines of the section, as written
        self.pairs = []      # (key, translation) in order
        self.comments = []   # (index of the next key, comment line)


def parse(name):
    path = SOURCE_DIR / f"{name}.txt"
    if not path.is_file():
        raise LangError(f"missing language file: {path}")
    try:
        text = path.read_bytes().decode("utf-8")
    except UnicodeDecodeError as e:
        raise LangError(f"{path}: not UTF-8 ({e})")
    text = text.removeprefix("\ufeff")
    lines = text.replace("\r\n", "\n").split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != f"[{name}]":
        raise LangError(f"{path}:1: the file must begin with the line [{name}]")

    section = Section(name)
    section.lines.append(lines[0])
    seen = {}
    for number, line in enumerate(lines[1:], start=2):
        where = f"{path}:{number}"
        if line.startswith(";"):
            section.comments.append((len(section.pairs), line))
        elif line.startswith("["):
            raise LangError(f"{where}: a second section header in one file")
        elif "=" not in line:
            raise LangError(f"{where}: no '=' in {line!r}")
        else:
            # The program splits at the first "=" and trims both sides.
            key, _, value = line.partition("=")
            key, value = key.strip(), value.strip()
            if line != f"{key} = {value}":
                raise LangError(f"{where}: write 'English text = translation' with one blank around '='")
            if not key:
                raise LangError(f"{where}: empty English text")
            if not value:
                raise LangError(f"{where}: empty translation of {key!r}")
            if key in seen:
                raise LangError(f"{where}: duplicate text {key!r} (first on line {seen[key]})")
            seen[key] = number
            section.pairs.append((key, value))
        section.lines.append(line)
    return section


def check_against_english(section, english):
    name = section.name
    english_keys = [k for k, _ in english.pairs]
    keys = [k for k, _ in section.pairs]
    missing = [k for k in english_keys if k not in set(keys)]
    extra = [k for k in keys if k not in set(english_keys)]
    if missing or extra:
        raise LangError(f"{name}: missing texts {missing}, unknown texts {extra}")
    if keys != english_keys:
        first = next(i for i, (a, b) in enumerate(zip(keys, english_keys)) if a != b)
        raise LangError(f"{name}: texts out of order at {keys[first]!r} (English has {english_keys[first]!r})")

    # Group comments stand at the same places in every section; English may
    # have its translator notes before the first group comment.
    comments = section.comments
    reference = english.comments
    if name != "English":
        lead = [c for c in comments if c[0] == 0]
        english_lead = [c for c in reference if c[0] == 0]
        if english_lead[len(english_lead) - len(lead):] != lead:
            raise LangError(f"{name}: leading comments differ from English")
        reference = english_lead[len(english_lead) - len(lead):] + [c for c in reference if c[0] > 0]
        if comments != reference:
            raise LangError(f"{name}: group comments differ from English")

    english_set = set(english_keys)
    for key, value in section.pairs:
        if PLACEHOLDER.findall(value) != PLACEHOLDER.findall(key):
            raise LangError(f"{name}: placeholders of {key!r} differ in {value!r}")
        if name == "English" and value != key:
            raise LangError(f"English: {key!r} must map to itself")
        if value.endswith("...") and not key.endswith("..."):
            raise LangError(f"{name}: {value!r} ends with '...' but {key!r} does not")
        if "|" in value:
            raise LangError(f"{name}: {value!r} contains '|', the file-filter delimiter")
        # A translation equal to another English text would redirect that
        # text through the reverse index.
        if value != key and value in english_set:
            raise LangError(f"{name}: translation of {key!r} is the English text {value!r}")


def build():
    sections = [parse(name) for name in SECTIONS]
    for section in sections:
        check_against_english(section, sections[0])
    out = []
    for i, section in enumerate(sections):
        out.extend(section.lines)
        if i + 1 < len(sections):
            out.append("")
    return ("\ufeff" + "\r\n".join(out) + "\r\n").encode("utf-8")


def main(argv):
    if argv not in ([], ["--check"]):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        data = build()
    except LangError as e:
        print(f"make-langdata: {e}", file=sys.stderr)
        return 1
    if argv == ["--check"]:
        if not OUTPUT.is_file() or OUTPUT.read_bytes() != data:
            print(f"make-langdata: {OUTPUT} is out of date; run scripts/make-langdata.py", file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_bytes(data)
    print(f"wrote {OUTPUT} ({len(data)} bytes, {len(SECTIONS)} sections)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
