#!/usr/bin/python3
"""Makes the committed test workbooks of the spreadsheet engine.

Run from this folder: /usr/bin/python3 make_fixtures.py (needs python3-openpyxl); the files
written by a spreadsheet program come from make_fixtures.sh, which calls LibreOffice.
"""
import datetime
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import NamedStyle  # noqa: F401  (kept for readers of this script)


def openpyxl_workbook():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Schüler Liste"
    ws.append(["Name", "Vorname", "Geburtstag", "Note", "Aktiv", "PLZ"])
    ws.append(["Müller", "Jürgen", datetime.date(2024, 3, 15), 12.5, True, "01067"])
    ws.append(["Öztürk", "Ayşe", datetime.date(2015, 12, 31), 3, False, "0511"])
    ws.append(["Weiß", "Zoë", datetime.datetime(2016, 1, 2, 8, 30), -0.25, True, 4711])
    # A custom German-style date format and a time of day.
    ws["G2"] = datetime.date(2020, 2, 29)
    ws["G2"].number_format = "DD.MM.YYYY"
    ws["H2"] = datetime.time(13, 45)
    ws["H2"].number_format = "hh:mm"
    # Merged cells: the value lives in the top-left cell only.
    ws["B6"] = "Zusammengefasst"
    ws.merge_cells("B6:D7")
    # A cell beyond column ZZ.
    ws["AAB9"] = "weit rechts"
    # A text that repeats, so the shared-string table is used for it.
    ws["A10"] = "Müller"

    data = wb.create_sheet("Daten")
    for i in range(1, 6):
        data.append([i, i * i])
    chart = BarChart()
    chart.add_data(Reference(data, min_col=2, min_row=1, max_row=5))
    cs = wb.create_chartsheet("Diagramm")
    cs.add_chart(chart)
    # Put the chart sheet between the two worksheets: Schüler Liste, Diagramm, Daten.
    wb.move_sheet("Diagramm", offset=-1)
    wb.save("openpyxl.xlsx")


def simple_workbook():
    # The source of the spreadsheet program's .xlsx, .xls and .ods copies (no chart).
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Klasse 3b"
    ws.append(["Name", "Vorname", "Geburtstag", "Note", "Aktiv"])
    ws.append(["Müller", "Jürgen", datetime.date(2024, 3, 15), 12.5, True])
    ws.append(["Öztürk", "Ayşe", datetime.date(2015, 12, 31), 3, False])
    ws["B6"] = "Zusammengefasst"
    ws.merge_cells("B6:D7")
    ws["AAB9"] = "weit rechts"
    second = wb.create_sheet("Zweites Blatt")
    second["A1"] = "nur eins"
    wb.save("source-simple.xlsx")


CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>"""
WORKBOOK = """<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets>%s</sheets></workbook>"""
WB_RELS = """<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>"""
ONE_SHEET = '<sheet name="Tabelle1" sheetId="1" r:id="rId1"/>'
SST = """<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>eins</t></si></sst>"""


def sheet_xml(body, dimension="A1"):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<dimension ref="%s"/><sheetData>%s</sheetData></worksheet>' % (dimension, body))


def handmade(name, sheet=None, workbook=None, extra=None):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", workbook if workbook is not None else WORKBOOK % ONE_SHEET)
        z.writestr("xl/_rels/workbook.xml.rels", WB_RELS)
        z.writestr("xl/sharedStrings.xml", SST)
        if sheet is not None:
            z.writestr("xl/worksheets/sheet1.xml", sheet)
        for entry, text in (extra or {}).items():
            z.writestr(entry, text)


def bad_inputs():
    # Not a zip at all, though named .xlsx.
    with open("bad-not-a-zip.xlsx", "wb") as f:
        f.write(bytes(range(7, 256)) * 4)
    # A zip that holds no workbook parts.
    with zipfile.ZipFile("bad-no-workbook.xlsx", "w") as z:
        z.writestr("readme.txt", "Hier ist keine Arbeitsmappe drin.")
    # Malformed XML in the sheet data.
    handmade("bad-malformed.xlsx", sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</c>'))
    # A shared-string index that points past the table.
    handmade("bad-shared-index.xlsx", sheet_xml('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>99</v></c></row>'))
    # A dimension that claims the whole grid around one cell.
    handmade("lying-dimension.xlsx",
             sheet_xml('<row r="3"><c r="B3" t="s"><v>0</v></c></row>', dimension="A1:XFD1048576"))
    # A workbook whose only sheet list is empty.
    handmade("bad-no-worksheets.xlsx", None, workbook=WORKBOOK % "")
    # A zip bomb: the sheet inflates past 256 MB (blanks between elements compress ~1000:1).
    with zipfile.ZipFile("bad-bomb.xlsx", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK % ONE_SHEET)
        z.writestr("xl/_rels/workbook.xml.rels", WB_RELS)
        z.writestr("xl/sharedStrings.xml", SST)
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
            chunk = b" " * (1 << 20)
            for _ in range(260):
                f.write(chunk)
            f.write(b"</sheetData></worksheet>")
    # Control characters, escapes and an inline string.
    handmade("escapes.xlsx", sheet_xml(
        '<row r="1"><c r="A1" t="inlineStr"><is><t>a_x0009_b_x000D_c</t></is></c>'
        '<c r="B1" t="str"><v>Formel</v></c><c r="C1" t="e"><v>#DIV/0!</v></c>'
        '<c r="D1" t="b"><v>1</v></c><c t="n"><v>7</v></c></row>'))
    # A cell reference beyond the grid's last column.
    handmade("bad-cell-reference.xlsx", sheet_xml('<row r="1"><c r="XFE1"><v>1</v></c></row>'))
    # A password-protected OpenDocument table: its manifest names the encryption.
    with zipfile.ZipFile("bad-encrypted.ods", "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml",
                   '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                   '<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/>'
                   '</manifest:file-entry></manifest:manifest>')
        z.writestr("content.xml", bytes(range(256)))
    # What web programs export as ".xls": HTML, or CSV text.
    with open("bad-html.xls", "w", encoding="utf-8") as f:
        f.write("<html><body><table><tr><td>Name</td><td>Vorname</td></tr></table></body></html>\n")
    with open("bad-csv.xls", "w", encoding="utf-8") as f:
        f.write("Name;Vorname;Geburtstag\nMüller;Jürgen;15.03.2024\n")
    # An encrypted workbook: an OLE compound file with an EncryptedPackage stream, named .xlsx.
    # (Only its signature and directory entry name matter to the reader.)
    header = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(504)
    entry = "EncryptedPackage".encode("utf-16-le")
    with open("bad-encrypted.xlsx", "wb") as f:
        f.write(header + entry + bytes(512 - len(entry)))


ODS_CONTENT = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3">
<office:body><office:spreadsheet>
<table:table table:name="Handgemacht">
<table:table-column table:number-columns-repeated="16384"/>
<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
<table:table-row>
 <table:table-cell table:number-columns-repeated="2"/>
 <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>WAHR</text:p></table:table-cell>
 <table:table-cell office:value-type="time" office:time-value="PT13H45M00S"><text:p>13:45</text:p></table:table-cell>
 <table:table-cell office:value-type="string"><text:p>zwei<text:s text:c="3"/>Leer<text:tab/>Tab</text:p><text:p>zweiter Absatz</text:p></table:table-cell>
 <table:table-cell office:value-type="string"><office:annotation><dc:creator>x</dc:creator><text:p>Kommentar</text:p></office:annotation><text:p>mit <text:span>Kommentar</text:span></text:p></table:table-cell>
 <table:table-cell office:value-type="date" office:date-value="2016-01-02T08:30:00"><text:p>x</text:p></table:table-cell>
 <table:table-cell office:value-type="percentage" office:value="0.25"><text:p>25%</text:p></table:table-cell>
 <table:table-cell table:number-columns-repeated="16376"/>
</table:table-row>
<table:table-row table:number-rows-repeated="2">
 <table:table-cell table:number-columns-spanned="2" office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell>
 <table:covered-table-cell/>
 <table:table-cell office:value-type="string" table:number-columns-repeated="2"><text:p>doppelt</text:p></table:table-cell>
</table:table-row>
<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
</table:table>
<table:table table:name="Leer"><table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="16384"/></table:table-row></table:table>
</office:spreadsheet></office:body></office:document-content>"""


def handmade_ods():
    with zipfile.ZipFile("handmade.ods", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", ODS_CONTENT)


if __name__ == "__main__":
    handmade_ods()
    openpyxl_workbook()
    simple_workbook()
    bad_inputs()
