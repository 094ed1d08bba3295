#!/usr/bin/env python3
"""Prints what a workbook holds, as a spreadsheet would read it, for the tests: read from the XML parts of
the zip file directly, with the standard library only, so that the writer's library checks nothing.

    python3 xlsx_cells.py BOOK.xlsx

One line per fact, fields separated by tabs; a value's backslash, tab and newline as \\\\, \\t, \\n:
    sheet  NAME  FROZEN_ROWS  FILTER_RANGE
    width  COLUMN  WIDTH
    cell   REF  TYPE  FORMAT  BOLD  VALUE
TYPE is the cell's t attribute (s: a shared string, n: a number, ...) or "formula" when it has one;
FORMAT the number format's code; BOLD 1 or 0; VALUE the shared string's text or the stored value.
"""
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
DOC_REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 14: "builtin14", 49: "@"}


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def shared_strings(book):
    if "xl/sharedStrings.xml" not in book.namelist():
        return []
    root = ET.fromstring(book.read("xl/sharedStrings.xml"))
    return ["".join(t.text or "" for t in si.iter(MAIN + "t")) for si in root.findall(MAIN + "si")]


def styles(book):
    """Each cell style's number format code and whether its font is bold."""
    root = ET.fromstring(book.read("xl/styles.xml"))
    codes = dict(BUILTIN_FORMATS)
    for fmt in root.iter(MAIN + "numFmt"):
        codes[int(fmt.get("numFmtId"))] = fmt.get("formatCode")
    fonts = [font.find(MAIN + "b") is not None for font in root.find(MAIN + "fonts")]
    out = []
    for xf in root.find(MAIN + "cellXfs"):
        num = int(xf.get("numFmtId", "0"))
        out.append((codes.get(num, "builtin%d" % num), fonts[int(xf.get("fontId", "0"))]))
    return out


def sheets(book):
    """The sheets' names and parts, in the workbook's order."""
    rels = ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels.iter(PKG_REL + "Relationship")}
    root = ET.fromstring(book.read("xl/workbook.xml"))
    for sheet in root.iter(MAIN + "sheet"):
        target = targets[sheet.get(DOC_REL + "id")].lstrip("/")
        yield sheet.get("name"), target if target.startswith("xl/") else "xl/" + target


def print_sheet(book, name, part, strings, style):
    root = ET.fromstring(book.read(part))
    pane = root.find(".//" + MAIN + "pane")
    frozen = pane.get("ySplit", "0") if pane is not None and pane.get("state") == "frozen" else "0"
    auto = root.find(MAIN + "autoFilter")
    print("\t".join(["sheet", escape(name), frozen, auto.get("ref") if auto is not None else ""]))
    for col in root.iter(MAIN + "col"):
        for n in range(int(col.get("min")), int(col.get("max")) + 1):
            print("width\t%d\t%s" % (n, col.get("width")))
    for c in root.iter(MAIN + "c"):
        kind = "formula" if c.find(MAIN + "f") is not None else c.get("t", "n")
        fmt, bold = style[int(c.get("s", "0"))]
        v = c.find(MAIN + "v")
        value = "" if v is None else v.text or ""
        if kind == "s":
            value = strings[int(value)]
        elif kind == "inlineStr":
            value = "".join(t.text or "" for t in c.iter(MAIN + "t"))
        print("\t".join(["cell", c.get("r"), kind, fmt, "1" if bold else "0", escape(value)]))


def main():
    with zipfile.ZipFile(sys.argv[1]) as book:
        strings, style = shared_strings(book), styles(book)
        for name, part in sheets(book):
            print_sheet(book, name, part, strings, style)


if __name__ == "__main__":
    main()
