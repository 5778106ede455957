#!/usr/bin/python3
"""The peer of read_model: openpyxl in read-only mode reading every cell of the first sheet as text."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
names = wb.sheetnames
ws = wb.worksheets[0]
cells = chars = 0
for row in ws.iter_rows(values_only=True):
    for value in row:
        cells += 1
        chars += len("" if value is None else str(value))
print(",".join(names), ws.calculate_dimension(), cells, "cells", chars, "chars")
