"""Reads a written report with a standard parser and prints what a reader sees, as JSON.

usage: parse_report.py html|xml|json FILE
The test compares the printed content with the table it wrote; any parse error
ends the script with a non-zero status.
"""
import html.parser
import json
import sys
import xml.etree.ElementTree as ET

VOID = {"meta"}


class TableReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.doctype = None
        self.title = None
        self.caption = None
        self.columns = []
        self.rows = []
        self.text = None

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)
        if tag == "tr" and ("class", "sum") not in attrs and self.columns:
            self.rows.append([])
        if tag in ("title", "caption", "th", "td"):
            self.text = ""

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            raise SystemExit(f"end tag {tag} does not close {self.open[-1:]}")
        self.open.pop()
        if tag == "title":
            self.title = self.text
        elif tag == "caption":
            self.caption = self.text
        elif tag == "th":
            self.columns.append(self.text)
        elif tag == "td":
            self.rows[-1].append(self.text)
        self.text = None

    def handle_data(self, data):
        if self.text is not None:
            self.text += data
        elif data.strip() and not self.open[-1:] == ["style"]:
            raise SystemExit(f"text outside a cell: {data!r}")


def read_html(raw):
    reader = TableReader()
    # Like a browser, a reader replaces bytes that are not UTF-8; HTML keeps cells as they are.
    reader.feed(raw.decode("utf-8", errors="replace"))
    reader.close()
    if reader.doctype != "DOCTYPE html" or reader.open:
        raise SystemExit(f"bad page: doctype {reader.doctype!r}, still open {reader.open}")
    return {"title": reader.title, "caption": reader.caption, "columns": reader.columns, "rows": reader.rows}


def read_xml(raw):
    root = ET.fromstring(raw)
    table = root.find("table")
    records = table.find("records")
    return {
        "root": root.tag,
        "id": table.get("id"),
        "caption": table.findtext("caption"),
        "rows": [[[cell.tag, cell.text or ""] for cell in record] for record in records],
    }


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        raw = f.read()
    if kind == "html":
        result = read_html(raw)
    elif kind == "xml":
        result = read_xml(raw)
    else:
        result = json.loads(raw.decode("utf-8"))
    print(json.dumps(result))


main()
