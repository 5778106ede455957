"""Writes the hostile workbook of the import's memory check: one shared string of a million
characters shown by 20,000 cells (200 rows x 100 columns; with --headings a first row of plain
headings "Name", "Vorname", ... above them). A few KB packed.
Usage: make_shared_workbook.py OUT.xlsx [--headings]"""
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def column(c):
    s = ""
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def main():
    out = sys.argv[1]
    headings = "--headings" in sys.argv[2:]
    rows = []
    first = 1
    if headings:
        names = ["Name", "Vorname"] + ["Spalte%d" % c for c in range(3, 101)]
        rows.append('<row r="1">' + "".join(
            '<c r="%s1" t="inlineStr"><is><t>%s</t></is></c>' % (column(c), names[c - 1])
            for c in range(1, 101)) + "</row>")
        first = 2
    for r in range(first, first + 200):
        rows.append('<row r="%d">' % r + "".join(
            '<c r="%s%d" t="s"><v>0</v></c>' % (column(c), r) for c in range(1, 101)) + "</row>")
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'content-types"><Default Extension="rels" ContentType="application/'
                   'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
                   'ContentType="application/xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/'
                   'officeDocument" Target="xl/workbook.xml"/></Relationships>' % (PKG, REL))
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Blatt1" '
                   'sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, REL))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0"?><Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/'
                   'worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/'
                   'sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (PKG, REL, REL))
        z.writestr("xl/sharedStrings.xml",
                   '<?xml version="1.0"?><sst xmlns="%s" count="20000" uniqueCount="1"><si><t>%s</t></si>'
                   '</sst>' % (NS, "x" * 1000000))
        z.writestr("xl/worksheets/sheet1.xml",
                   '<?xml version="1.0"?><worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
                   % (NS, "".join(rows)))


if __name__ == "__main__":
    main()
