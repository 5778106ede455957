#!/usr/bin/python3
# Writes the pupil workbooks that the import tests read, as other programs make them:
# schueler-openpyxl.xlsx with openpyxl (a cover sheet, a chart sheet, then the data sheet
# "Schüler Liste" with the table at B3:F6). make_fixtures.sh converts it with LibreOffice.
# With --no-chart the chart sheet is left out (FreeXL cannot read an .xls that holds a chart).
# With --klasse it writes the source of the klasse-libreoffice.* workbooks instead: a hidden
# first sheet, then the sheet "Klasse 3b" with the table at B2:H7 holding formulas (a number, a
# text, two errors, an empty text), booleans, postal codes as numbers shown with five digits,
# dates, an empty row inside the table and a last row whose only cell is an empty formula
# result. openpyxl stores no formula results; LibreOffice computes them when it converts.
import datetime
import sys

import openpyxl
from openpyxl.chart import BarChart, Reference


def write_klasse(path):
    wb = openpyxl.Workbook()
    template = wb.active
    template.title = "Vorlage"
    template["A1"] = "Nicht ausfüllen"
    template.sheet_state = "hidden"
    ws = wb.create_sheet("Klasse 3b")
    rows = [
        ("Nachname", "Vorname", "Postleitzahl", "Geburtsdatum", "Fahrschüler", "Anzahl Geschwister",
         "Bemerkung"),
        ("Meier", "Jana", 1067, datetime.date(2016, 3, 15), True, "=1+1", '="Klasse "&"3b"'),
        (None,) * 7,
        ("Wójcik", "Łukasz", 1097, datetime.date(2015, 9, 9), False, "=1/0", "Allergie"),
        ("Lange", "Zoë", 1099, datetime.date(2016, 6, 6), True, 2, "=NA()"),
        (None,) * 6 + ('=""',),
    ]
    for r, values in enumerate(rows, start=2):
        for c, value in enumerate(values, start=2):
            if value is None:
                continue
            cell = ws.cell(row=r, column=c, value=value)
            if c == 4:
                cell.number_format = "00000"
            if isinstance(value, datetime.date):
                cell.number_format = "DD.MM.YYYY"
    wb.save(path)


args = [a for a in sys.argv[1:] if not a.startswith("--")]
with_chart = "--no-chart" not in sys.argv
out = args[0] if args else "schueler-openpyxl.xlsx"
if "--klasse" in sys.argv:
    write_klasse(out)
    sys.exit(0)
wb = openpyxl.Workbook()
cover = wb.active
cover.title = "Deckblatt"
cover["A1"] = "Schülerliste der Klasse 3a"

data = wb.create_sheet("Schüler Liste")
rows = [
    ("Nachname", "Vorname", "Postleitzahl", "Geburtsdatum", "Anzahl Geschwister"),
    ("Meier", "Jana", "01067", datetime.date(2016, 3, 15), 1),
    ("Wójcik", "Łukasz", "01097", datetime.date(2015, 9, 9), 2),
    ("Lange", "Zoë", "01099", datetime.date(2016, 6, 6), 0),
]
for r, values in enumerate(rows, start=3):
    for c, value in enumerate(values, start=2):
        cell = data.cell(row=r, column=c, value=value)
        if isinstance(value, datetime.date):
            cell.number_format = "DD.MM.YYYY"

if with_chart:
    chart = BarChart()
    chart.add_data(Reference(data, min_col=6, min_row=3, max_row=6), titles_from_data=True)
    sheet = wb.create_chartsheet("Diagramm", 1)
    sheet.add_chart(chart)
wb.save(out)
