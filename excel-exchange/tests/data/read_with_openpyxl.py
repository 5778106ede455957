#!/usr/bin/python3
# Prints every worksheet of a workbook as openpyxl reads it, as JSON: the sheet names and, for
# the first sheet, each row as a list of ["s", text], ["n", number], ["b", bool],
# ["d", ISO date-time, number format] or null.
import datetime
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = []
for row in wb.worksheets[0].iter_rows():
    out = []
    for cell in row:
        v = cell.value
        if v is None:
            out.append(None)
        elif isinstance(v, bool):
            out.append(["b", v])
        elif isinstance(v, (int, float)):
            out.append(["n", v])
        elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            out.append(["d", v.isoformat(), cell.number_format])
        else:
            out.append(["s", str(v)])
    rows.append(out)
print(json.dumps({"sheets": wb.sheetnames, "rows": rows}, ensure_ascii=False))
