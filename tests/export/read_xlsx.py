"""Reads an exported workbook with openpyxl and prints what the export tests
check as JSON: an independent reader for them.

Every part of the zip must be well-formed XML, and every cell of the sheet an
inline text cell (never a formula or a number). Cell texts come back with
Excel's _xHHHH_ escapes undone, as UTF-8 in hex (lone surrogates kept), since
JSON cannot carry a lone surrogate; an absent cell is null.
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

from openpyxl import load_workbook
from openpyxl.utils.escape import unescape

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"


def check_parts(path):
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            raise SystemExit("corrupt zip member " + bad)
        for name in z.namelist():
            data = z.read(name)
            try:
                root = ET.fromstring(data)
            except ET.ParseError as e:
                raise SystemExit("%s is not well-formed XML: %s" % (name, e))
            if name.startswith("xl/worksheets/"):
                for c in root.iter(MAIN + "c"):
                    if c.get("t") != "inlineStr" or c.find(MAIN + "f") is not None:
                        raise SystemExit("cell %s is not a text cell" % c.get("r"))
        return z.namelist()


def hex_text(value):
    if value is None:
        return None
    if not isinstance(value, str):
        raise SystemExit("a cell that is not text: %r" % (value,))
    return unescape(value).encode("utf-8", "surrogatepass").hex()


def main():
    path = sys.argv[1]
    parts = check_parts(path)
    book = load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    wrapped = []
    bold = []
    for r, row in enumerate(sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=19)):
        rows.append([hex_text(c.value) for c in row])
        for c in row:
            if c.value is None:
                continue
            if c.data_type != "s":
                raise SystemExit("cell %s has type %s" % (c.coordinate, c.data_type))
            if c.alignment.wrap_text:
                wrapped.append([r, c.column - 1])
            if c.font.b:
                bold.append([r, c.column - 1])
    widths = [sheet.column_dimensions[chr(ord("A") + i)].width for i in range(19)]
    json.dump({
        "parts": parts,
        "sheets": book.sheetnames,
        "freeze": sheet.freeze_panes,
        "filter": sheet.auto_filter.ref,
        "rows": rows,
        "wrapped": wrapped,
        "bold": bold,
        "widths": widths,
    }, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
