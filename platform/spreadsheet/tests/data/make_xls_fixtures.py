#!/usr/bin/python3
"""Writes the source workbook of the .xls fixtures (xls-source.xlsx) with openpyxl;
make_xls_fixtures.sh lets LibreOffice compute its formulas and save it as .xls."""
import datetime
import sys

import openpyxl

wb = openpyxl.Workbook()
hidden = wb.active
hidden.title = "Versteckt"
hidden["A1"] = "verborgen"
hidden.sheet_state = "hidden"

values = wb.create_sheet("Werte")
rows = [
    ("Summe", "=1+1", None),
    ("Verkettet", '="x"&"y"', None),
    ("Division", "=1/0", None),
    ("Fehlt", "=NA()", None),
    ("Wahr", True, None),
    ("Falsch", False, None),
    ("Vergleich", "=1>0", None),
    ("PLZ", 1067, "00000"),
    ("Datum", datetime.date(2024, 3, 15), "DD.MM.YYYY"),
    ("Dauer", datetime.timedelta(hours=255, minutes=10, seconds=10), "[hh]:mm:ss"),
    ("Zahl", 12.5, None),
    ("Name", "Łukasz Wójcik", None),
    ("Leer", '=""', None),
    ("Zeitpunkt", datetime.datetime(2016, 1, 2, 8, 30), "DD.MM.YYYY hh:mm"),
]
for r, (label, value, fmt) in enumerate(rows, start=1):
    values.cell(r, 1, label)
    cell = values.cell(r, 2, value)
    if fmt:
        cell.number_format = fmt

# A table with an empty row inside, and a formula filled down (written as a shared formula).
table = wb.create_sheet("Tabelle")
table["A1"] = "Nummer"
table["B1"] = "Doppelt"
for row in range(2, 42):
    if row == 6:
        continue
    table.cell(row, 1, row - 1)
    table.cell(row, 2, f"=A{row}*2")

wb.active = 2
wb.save(sys.argv[1])
