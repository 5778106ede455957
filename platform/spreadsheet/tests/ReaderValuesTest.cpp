#include "SheetTestSupport.h"
#include "ZipTestSupport.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

using namespace platform::sheet;
using namespace sheettest;

namespace {

QStringList hiddenSheets(const Workbook& book) {
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i)
        if (book.sheetAt(i).isHidden())
            names << book.sheetAt(i).name();
    return names;
}

QStringList errorsOf(const Worksheet& sheet) {
    QStringList out;
    for (const CellError& e : sheet.errorCells())
        out << QStringLiteral("%1,%2=%3").arg(e.row).arg(e.column).arg(e.code);
    return out;
}

using sheettest::messageOf;

} // namespace

// LibreOffice's .xlsx and .ods of one source table arrive with the same cells: formula results,
// booleans, zero-padded postal codes as text, dates, durations as their text, the empty row
// left empty, and the error result noted instead of stored.
TEST(ReaderValues, LibreOfficeCopiesGiveTheSameValues) {
    const Cells expected = {
        {{1, 1}, QStringLiteral("Name")},
        {{1, 2}, QStringLiteral("PLZ")},
        {{1, 3}, QStringLiteral("Geburtstag")},
        {{1, 4}, QStringLiteral("Dauer")},
        {{1, 5}, QStringLiteral("Summe")},
        {{1, 6}, QStringLiteral("Text")},
        {{1, 7}, QStringLiteral("Fehler")},
        {{1, 8}, QStringLiteral("Wahr")},
        {{1, 9}, QStringLiteral("Falsch")},
        {{2, 1}, QStringLiteral("Müller")},
        {{2, 2}, QStringLiteral("01067")},
        {{2, 3}, QDate(2015, 3, 15)},
        {{2, 4}, QStringLiteral("255:10:10")},
        {{2, 5}, 2.0},
        {{2, 6}, QStringLiteral("xy")},
        {{2, 8}, true},
        {{2, 9}, false},
        {{4, 1}, QStringLiteral("Öztürk")},
        {{4, 2}, QStringLiteral("04711")},
        {{4, 3}, QDate(2014, 12, 1)},
        {{4, 4}, QStringLiteral("1:30:00")},
    };
    // The .fods is the .ods saved by LibreOffice as one XML file (make_fods_fixture.sh).
    for (const char* name :
         {"libreoffice-values.xlsx", "libreoffice-values.ods", "libreoffice-values.fods"}) {
        const Workbook book = Workbook::open(fixture(QString::fromLatin1(name)));
        ASSERT_EQ(book.worksheetNames(), QStringList({QStringLiteral("Versteckt"), QStringLiteral("Werte"),
                                                      QStringLiteral("Zuletzt")}))
            << name;
        const Worksheet& values = book.worksheet(QStringLiteral("Werte"));
        expectSameCells(expected, cellsOf(values), QString::fromLatin1(name));
        EXPECT_EQ(errorsOf(values), QStringList{QStringLiteral("2,7=#DIV/0!")}) << name;
    }
    // LibreOffice keeps the hidden table in .ods; converting without a window, its .xlsx shows
    // the first sheet.
    for (const char* name : {"libreoffice-values.ods", "libreoffice-values.fods"}) {
        const Workbook ods = Workbook::open(fixture(QString::fromLatin1(name)));
        EXPECT_EQ(hiddenSheets(ods), QStringList{QStringLiteral("Versteckt")}) << name;
        EXPECT_EQ(ods.defaultWorksheetPosition(), 2) << name;
    }
}

TEST(ReaderValues, OpenpyxlWorkbookGivesSheetStatesTheActiveTabErrorsAndFormats) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("openpyxl-values.xlsx")));
    EXPECT_EQ(hiddenSheets(book),
              QStringList({QStringLiteral("Versteckt"), QStringLiteral("Ganz versteckt")}));
    EXPECT_EQ(book.activeSheetIndex(), 3);
    EXPECT_EQ(book.defaultWorksheetPosition(), 4);
    const Worksheet& values = book.worksheet(QStringLiteral("Werte"));
    const Cells expected = {
        {{1, 1}, QStringLiteral("Fehler")},    {{2, 1}, QStringLiteral("01067")},
        {{2, 2}, QStringLiteral("0042")},      {{2, 3}, QStringLiteral("000007")},
        {{2, 4}, QStringLiteral("255:10:10")}, {{2, 5}, 12.5},
        {{2, 6}, QDate(2024, 3, 15)},
    };
    expectSameCells(expected, cellsOf(values), QStringLiteral("openpyxl-values.xlsx"));
    EXPECT_EQ(errorsOf(values), QStringList({QStringLiteral("1,2=#N/A"), QStringLiteral("1,3=#VALUE!"),
                                             QStringLiteral("1,4=#DIV/0!"), QStringLiteral("1,5=#REF!"),
                                             QStringLiteral("1,6=#NAME?"), QStringLiteral("1,7=#NUM!"),
                                             QStringLiteral("1,8=#NULL!")}));
}

// What .NET exporters and hand-written tools produce: byte-order marks before every part,
// entry names with backslashes, German error codes, an empty shared-string cell, and line ends
// written as CR LF or CR inside the XML.
TEST(ReaderValues, UnusualButValidXlsxIsRead) {
    testsupport::TempDir dir;
    ziptest::Xlsx parts;
    parts.sharedStrings = ziptest::sharedStringsXml("<si><t>Zeile 1\r\nZeile 2\rZeile 3&#13;Ende</t></si>");
    parts.styles =
        QByteArray("<styleSheet xmlns=\"") + ziptest::kMainNs +
        "\"><numFmts><numFmt numFmtId=\"170\" formatCode=\"[h]:mm\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>";
    const QByteArray sheet = ziptest::worksheetXml(
        "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#NV</v></c><c r=\"B1\" t=\"e\"><v>#WERT!</v></c>"
        "<c r=\"C1\" t=\"e\"><v>#BEZUG!</v></c><c r=\"D1\" t=\"e\"><v>#ZAHL!</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v/></c><c r=\"B2\" t=\"s\"><v>0</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><t>a\r\nb</t></is></c><c r=\"D2\" s=\"1\"><v>1.5</v></c>"
        "<c r=\"E2\" s=\"2\"><v>-0.25</v></c></row>");
    ziptest::Entries entries = parts.entries({sheet});
    for (auto& [name, data] : entries) {
        name.replace(u'/', u'\\');
        data.prepend("\xEF\xBB\xBF");
    }
    const QString path = dir.file(QStringLiteral("dotnet.xlsx"));
    ziptest::writeZip(path, entries);

    const Workbook book = Workbook::open(path);
    const Cells expected = {
        {{2, 2}, QStringLiteral("Zeile 1\nZeile 2\nZeile 3\rEnde")},
        {{2, 3}, QStringLiteral("a\nb")},
        {{2, 4}, QStringLiteral("36:00")},
        {{2, 5}, QStringLiteral("-6:00:00")},
    };
    expectSameCells(expected, cellsOf(book.worksheet(1)), path);
    EXPECT_EQ(errorsOf(book.worksheet(1)),
              QStringList({QStringLiteral("1,1=#NV"), QStringLiteral("1,2=#WERT!"),
                           QStringLiteral("1,3=#BEZUG!"), QStringLiteral("1,4=#ZAHL!")}));
}

TEST(ReaderValues, BinaryWorkbookAsksForXlsx) {
    testsupport::TempDir dir;
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>";
    const QByteArray binary("\x83\x01\x00\x80\x01", 5);
    const ziptest::Entries withRels = {{QStringLiteral("_rels/.rels"), rels},
                                       {QStringLiteral("xl/workbook.bin"), binary}};
    const ziptest::Entries withoutRels = {{QStringLiteral("xl/workbook.bin"), binary}};
    for (const auto* entries : {&withRels, &withoutRels}) {
        const QString path = dir.file(QStringLiteral("binaer.xlsb"));
        ziptest::writeZip(path, *entries);
        const std::string message = messageOf(path);
        EXPECT_NE(message.find("(.xlsb)"), std::string::npos) << message;
        EXPECT_NE(message.find("(.xlsx)"), std::string::npos) << message;
    }
}

// Hand-made .ods: the active table from settings.xml, a formula error LibreOffice shows as
// "Err:502", a column's default style padding its numbers, durations written as dates or with
// a negative sign, a time beyond any real range kept as its text, and CR LF in the XML.
TEST(ReaderValues, HandMadeOdsGivesActiveTableErrorsAndFormats) {
    testsupport::TempDir dir;
    const QByteArray styles =
        "<number:number-style style:name=\"N1\"><number:number "
        "number:min-integer-digits=\"4\"/></number:number-style>"
        "<number:time-style style:name=\"N2\" number:truncate-on-overflow=\"false\"><number:hours/>"
        "<number:text>:</number:text><number:minutes/></number:time-style>"
        "<style:style style:name=\"plz\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
        "<style:style style:name=\"dauer\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>";
    const QByteArray tables =
        "<table:table table:name=\"Erstes\"><table:table-row><table:table-cell office:value-type=\"float\" "
        "office:value=\"1\"><text:p>1</text:p></table:table-cell></table:table-row></table:table>"
        "<table:table table:name=\"Zweites\">"
        "<table:table-column table:default-cell-style-name=\"plz\"/><table:table-column/>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"42\"><text:p>0042</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=SUMME(\" office:value-type=\"string\" "
        "office:string-value=\"\">"
        "<text:p>Err:502</text:p></table:table-cell>"
        "<table:table-cell table:style-name=\"dauer\" office:value-type=\"date\" "
        "office:date-value=\"1900-01-09T15:10:00\"><text:p>255:10</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"-PT5H30M\"><text:p>-05:30</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT99999999999999999999999H\">"
        "<text:p>sehr lang</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"999999999-01-01\">"
        "<text:p>irgendwann</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>a\r\nb\rc</text:p></table:table-cell>"
        "</table:table-row></table:table>";
    const QByteArray settings =
        "<config:config-item-set config:name=\"ooo:view-settings\"><config:config-item-map-indexed "
        "config:name=\"Views\"><config:config-item-map-entry><config:config-item config:name=\"ActiveTable\" "
        "config:type=\"string\">Zweites</config:config-item></config:config-item-map-entry>"
        "</config:config-item-map-indexed></config:config-item-set>";
    const QString path = dir.file(QStringLiteral("hand.ods"));
    ziptest::writeZip(path, ziptest::odsEntries(styles, tables, settings));

    const Workbook book = Workbook::open(path);
    EXPECT_EQ(book.activeSheetIndex(), 1);
    EXPECT_EQ(book.defaultWorksheetPosition(), 2);
    const Worksheet& sheet = book.worksheet(2);
    const Cells expected = {
        {{1, 1}, QStringLiteral("0042")},       {{1, 3}, QStringLiteral("255:10")},
        {{1, 4}, QStringLiteral("-5:30:00")},   {{1, 5}, QStringLiteral("sehr lang")},
        {{1, 6}, QStringLiteral("irgendwann")}, {{1, 7}, QStringLiteral("a\nb\nc")},
    };
    expectSameCells(expected, cellsOf(sheet), path);
    EXPECT_EQ(errorsOf(sheet), QStringList{QStringLiteral("1,2=Err:502")});

    // Damaged settings only lose the active table, as a file that never named one.
    const QString broken = dir.file(QStringLiteral("kaputt.ods"));
    ziptest::writeZip(broken, ziptest::odsEntries(styles, tables, "<config:config-item-set>"));
    const Workbook again = Workbook::open(broken);
    EXPECT_EQ(again.activeSheetIndex(), 0);
    EXPECT_EQ(again.worksheet(2).cell(1, 1), QVariant(QStringLiteral("0042")));
}
