#!/usr/bin/python3
"""Makes the sources of the workbooks that show how values, sheet states and errors arrive.

Run from this folder (make_fixtures.sh does): writes values-source.fods, which LibreOffice
turns into libreoffice-values.xlsx and libreoffice-values.ods, and openpyxl-values.xlsx.
LibreOffice converting without a window keeps the hidden table in .ods only (its .xlsx shows the
first sheet, and neither file names an active sheet): openpyxl-values.xlsx covers those.
"""
import datetime

import openpyxl

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
      'xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0" '
      'xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"')


def text(t):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % t


def values_fods():
    # A hidden first sheet, the values sheet (zero-padded postal codes, a date, durations,
    # formulas with a number, a text and an error result, booleans, an empty row inside the
    # table) and a third sheet that is the active one.
    header = "".join(text(t) for t in
                     ["Name", "PLZ", "Geburtstag", "Dauer", "Summe", "Text", "Fehler", "Wahr", "Falsch"])
    first = (text("Müller")
             + '<table:table-cell table:style-name="plz" office:value-type="float" office:value="1067">'
               '<text:p>01067</text:p></table:table-cell>'
             + '<table:table-cell table:style-name="datum" office:value-type="date" '
               'office:date-value="2015-03-15"><text:p>15.03.2015</text:p></table:table-cell>'
             + '<table:table-cell table:style-name="dauer" office:value-type="time" '
               'office:time-value="PT255H10M10S"><text:p>255:10:10</text:p></table:table-cell>'
             + '<table:table-cell table:formula="of:=1+1" office:value-type="float" office:value="2">'
               '<text:p>2</text:p></table:table-cell>'
             + '<table:table-cell table:formula="of:=&quot;x&quot;&amp;&quot;y&quot;" '
               'office:value-type="string" office:string-value="xy"><text:p>xy</text:p></table:table-cell>'
             + '<table:table-cell table:formula="of:=1/0" office:value-type="string" '
               'office:string-value="" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>'
             + '<table:table-cell table:style-name="wahr" office:value-type="boolean" office:boolean-value="true">'
               '<text:p>WAHR</text:p></table:table-cell>'
             + '<table:table-cell table:style-name="wahr" office:value-type="boolean" office:boolean-value="false">'
               '<text:p>FALSCH</text:p></table:table-cell>')
    second = (text("Öztürk")
              + '<table:table-cell table:style-name="plz" office:value-type="float" office:value="4711">'
                '<text:p>04711</text:p></table:table-cell>'
              + '<table:table-cell table:style-name="datum" office:value-type="date" '
                'office:date-value="2014-12-01"><text:p>01.12.2014</text:p></table:table-cell>'
              + '<table:table-cell table:style-name="dauer" office:value-type="time" '
                'office:time-value="PT01H30M00S"><text:p>01:30:00</text:p></table:table-cell>')
    doc = f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document {NS} office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:settings><config:config-item-set config:name="ooo:view-settings">
<config:config-item-map-indexed config:name="Views"><config:config-item-map-entry>
<config:config-item config:name="ViewId" config:type="string">view1</config:config-item>
<config:config-item config:name="ActiveTable" config:type="string">Zuletzt</config:config-item>
</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set></office:settings>
<office:automatic-styles>
<number:number-style style:name="N1"><number:number number:decimal-places="0" number:min-decimal-places="0" number:min-integer-digits="5"/></number:number-style>
<number:date-style style:name="N2"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
<number:time-style style:name="N3" number:truncate-on-overflow="false"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<number:boolean-style style:name="N4"><number:boolean/></number:boolean-style>
<style:style style:name="wahr" style:family="table-cell" style:data-style-name="N4"/>
<style:style style:name="plz" style:family="table-cell" style:data-style-name="N1"/>
<style:style style:name="datum" style:family="table-cell" style:data-style-name="N2"/>
<style:style style:name="dauer" style:family="table-cell" style:data-style-name="N3"/>
<style:style style:name="sichtbar" style:family="table"><style:table-properties table:display="true"/></style:style>
<style:style style:name="versteckt" style:family="table"><style:table-properties table:display="false"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
<table:table table:name="Versteckt" table:style-name="versteckt"><table:table-row>{text("geheim")}</table:table-row></table:table>
<table:table table:name="Werte" table:style-name="sichtbar">
<table:table-row>{header}</table:table-row>
<table:table-row>{first}</table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="9"/></table:table-row>
<table:table-row>{second}</table:table-row>
</table:table>
<table:table table:name="Zuletzt" table:style-name="sichtbar"><table:table-row>{text("aktiv")}</table:table-row></table:table>
</office:spreadsheet></office:body></office:document>
"""
    with open("values-source.fods", "w", encoding="utf-8") as f:
        f.write(doc)


def openpyxl_values():
    # Sheet states, the active tab, error values, a zero-padded number and a duration as
    # openpyxl writes them.
    wb = openpyxl.Workbook()
    hidden = wb.active
    hidden.title = "Versteckt"
    hidden["A1"] = "geheim"
    hidden.sheet_state = "hidden"
    ws = wb.create_sheet("Werte")
    ws.append(["Fehler"] + ["#N/A", "#VALUE!", "#DIV/0!", "#REF!", "#NAME?", "#NUM!", "#NULL!"])
    ws["A2"] = 1067
    ws["A2"].number_format = "00000"
    ws["B2"] = 42
    ws["B2"].number_format = "0000"
    ws["C2"] = 7
    ws["C2"].number_format = "000000"
    ws["D2"] = datetime.timedelta(hours=255, minutes=10, seconds=10)
    ws["D2"].number_format = "[hh]:mm:ss"
    ws["E2"] = 12.5
    ws["F2"] = datetime.date(2024, 3, 15)
    very = wb.create_sheet("Ganz versteckt")
    very["A1"] = "noch geheimer"
    very.sheet_state = "veryHidden"
    last = wb.create_sheet("Zuletzt")
    last["A1"] = "aktiv"
    wb.active = 3
    wb.save("openpyxl-values.xlsx")


if __name__ == "__main__":
    values_fods()
    openpyxl_values()
