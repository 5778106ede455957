#!/usr/bin/python3
# Prints every worksheet of a workbook as openpyxl reads it, as JSON: the sheet names and, for
# the first sheet, each row as a list of ["s", text], ["n", number], ["b", bool] or null.
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = []
for row in wb.worksheets[0].iter_rows(values_only=True):
    out = []
    for v in row:
        if v is None:
            out.append(None)
        elif isinstance(v, bool):
            out.append(["b", v])
        elif isinstance(v, (int, float)):
            out.append(["n", v])
        else:
            out.append(["s", str(v)])
    rows.append(out)
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}, ensure_ascii=False))
