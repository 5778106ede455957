#!/usr/bin/python3
# Checks the numbers in the XML of a workbook written by the program: prints as JSON every
# attribute value that is a number with a decimal comma (the C library's form under a German
# locale, which the format forbids), the page margins and column widths of each sheet as openpyxl
# reads them (openpyxl refuses a workbook whose numbers it cannot read), and the number cells.
import json
import re
import sys
import zipfile

import openpyxl

path = sys.argv[1]
comma = re.compile(r'[\w:]+="-?[0-9]+,[0-9]+(?:[eE][-+]?[0-9]+)?"')
bad = []
with zipfile.ZipFile(path) as z:
    for name in z.namelist():
        if name.endswith(".xml") or name.endswith(".rels"):
            text = z.read(name).decode("utf-8")
            bad += ["%s: %s" % (name, m) for m in comma.findall(text)]
wb = openpyxl.load_workbook(path)
sheets = []
for ws in wb.worksheets:
    widths = sorted({d.width for d in ws.column_dimensions.values() if d.width})
    numbers = [c.value for row in ws.iter_rows() for c in row
               if isinstance(c.value, float) and not isinstance(c.value, bool)]
    sheets.append({"title": ws.title, "left": ws.page_margins.left, "widths": widths, "numbers": numbers})
print(json.dumps({"commaNumbers": bad, "sheets": sheets}, ensure_ascii=False))
