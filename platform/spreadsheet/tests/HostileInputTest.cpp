#include "SheetTestSupport.h"
#include "ZipTestSupport.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>
#include <string>

using namespace platform::sheet;

// Small files that would take gigabytes or minutes if a reader copied, re-read or re-scanned
// what they repeat. Each must end with its data or a clear German message.
namespace {

using sheettest::messageOf;

#define EXPECT_MESSAGE(path, limits, text)                                                                   \
    do {                                                                                                     \
        const std::string message = messageOf(path, limits);                                                 \
        EXPECT_NE(message.find(text), std::string::npos) << message;                                         \
    } while (false)

// Rows 1..rows of cell A<row> showing shared string 0.
QByteArray sharedCells(int rows) {
    QByteArray xml;
    for (int r = 1; r <= rows; ++r)
        xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) +
               "\" t=\"s\"><v>0</v></c></row>";
    return ziptest::worksheetXml(xml);
}

} // namespace

TEST(HostileXlsx, OneLongSharedStringInManyCellsIsKeptOnce) {
    testsupport::TempDir dir;
    ziptest::Xlsx parts;
    parts.sharedStrings = ziptest::sharedStringsXml("<si><t>" + QByteArray(1'000'000, 'x') + "</t></si>");
    const QString path = dir.file(QStringLiteral("geteilt.xlsx"));
    ziptest::writeZip(path, parts.entries({sharedCells(20000)}));

    // The table and one copy in the sheet: two million characters, not twenty billion.
    ReadLimits limits;
    // Leaves 100,000 characters of room above the 1,000,000 in the table and the 1,000,000 in the
    // sheet; a second copy in the sheet would already exceed it.
    limits.maxTextChars = 2'100'000;
    const Workbook book = Workbook::open(path, limits);
    const Worksheet& sheet = book.worksheet(1);
    EXPECT_EQ(sheet.cellCount(), 20000);
    EXPECT_EQ(sheet.cell(20000, 1).toString().size(), 1'000'000);
    // Compares the first and last cell, which both refer to shared string 0.
    EXPECT_EQ(sheet.cell(1, 1), sheet.cell(20000, 1));

    // The table alone would fit into this limit. The refusal therefore shows that the sheet's copy
    // is counted as well, bringing the sum to 2,000,000.
    limits.maxTextChars = 1'500'000;
    EXPECT_MESSAGE(path, limits, "mehr als 1.500.000 Zeichen");
}

TEST(HostileXlsx, SheetsNamingOnePartAndTheWorkbookTotalAreBounded) {
    testsupport::TempDir dir;
    QByteArray rows;
    for (int r = 1; r <= 20000; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray::number(r) + "</v></c></row>";
    const QByteArray sheet = ziptest::worksheetXml(rows); // about 0.7 MB

    // Forty sheet entries on one part would read it forty times.
    ziptest::Xlsx same;
    same.sheets = 40;
    // Ignores the sheet number, so all forty sheets name the first part.
    same.sheetTarget = [](int) { return QStringLiteral("worksheets/sheet1.xml"); };
    const QString samePath = dir.file(QStringLiteral("ein-teil.xlsx"));
    ziptest::writeZip(samePath, same.entries({sheet}));
    // Expects the message for a damaged workbook, not the one for size: naming a part repeatedly
    // is itself the reason for refusal.
    EXPECT_MESSAGE(samePath, ReadLimits(), "beschädigt");

    // Two parts below the limit of one entry, together above the limit of the workbook.
    ziptest::Xlsx two;
    two.sheets = 2;
    const QString twoPath = dir.file(QStringLiteral("zwei-teile.xlsx"));
    ziptest::writeZip(twoPath, two.entries({sheet, sheet}));
    ReadLimits limits;
    // The rows of one part take a little under 1 MiB, those of both a little under 2 MiB. The
    // first limit is therefore crossed by the two together, while the second one below lets the
    // same file through.
    limits.maxWorkbookBytes = 1024 * 1024;
    EXPECT_MESSAGE(twoPath, limits, "zusammen größer als 1 MB");
    limits.maxWorkbookBytes = 2 * 1024 * 1024;
    // Number cells come back as double, hence 20000.0 and not an int.
    EXPECT_EQ(Workbook::open(twoPath, limits).worksheet(2).cell(20000, 1), QVariant(20000.0));
}

// Markup and values that never end: refused quickly, with the part named, not scanned again
// for every chunk nor grown until the memory is gone.
TEST(HostileXlsx, EndlessTagsCommentsAndValuesAreRefused) {
    testsupport::TempDir dir;
    // 20 MiB of one repeated byte, which deflate shrinks to a tiny fraction.
    const QByteArray huge(20 * 1024 * 1024, 'a');
    struct Case {
        const char* what;
        QByteArray rows;
        const char* message;
    };
    // Two kinds of refusal are expected. Endless markup and deep nesting count as damage to the
    // part, while endless values meet a limit of 1,048,576 characters. The nesting case closes its
    // 20000 elements properly, so depth is the only thing wrong with it.
    const Case cases[] = {
        {"tag", "<row r=\"1\"><c r=\"A1\" x=\"" + huge + "\"><v>1</v></c></row>", "beschädigt"},
        {"comment", "<!--" + huge + "-->", "beschädigt"},
        {"instruction", "<?x " + huge + "?>", "beschädigt"},
        {"value", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + huge + "</v></c></row>", "1.048.576 Zeichen"},
        {"inline text", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + huge + "</t></is></c></row>",
         "1.048.576 Zeichen"},
        {"nesting", QByteArray("<x>").repeated(20000) + QByteArray("</x>").repeated(20000), "beschädigt"},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("endlos.xlsx"));
        ziptest::writeZip(path, ziptest::Xlsx().entries({ziptest::worksheetXml(c.rows)}));
        const std::string message = messageOf(path);
        // `c.what` names the failing case, since the message alone does not tell which one ran.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    ziptest::Xlsx strings;
    // The same text as a shared string. One cell refers to it, and the message has to speak of the
    // shared texts instead of a cell.
    strings.sharedStrings = ziptest::sharedStringsXml("<si><t>" + huge + "</t></si>");
    const QString path = dir.file(QStringLiteral("endlos-geteilt.xlsx"));
    ziptest::writeZip(path, strings.entries({sharedCells(1)}));
    EXPECT_MESSAGE(path, ReadLimits(), "gemeinsamen Texte");
}

// The readers open their packages as the kind of workbook they read, and the messages say so.
TEST(HostileZip, EncryptedAndTruncatedPackagesNameTheKindOfWorkbook) {
    testsupport::TempDir dir;
    // Both packages are as small as possible, because opening is expected to fail before their
    // content matters.
    const ziptest::Entries xlsx = ziptest::Xlsx().entries({ziptest::worksheetXml({})});
    const ziptest::Entries ods = ziptest::odsEntries({}, "<table:table table:name=\"T\"/>");
    const struct {
        const char* file;
        ziptest::Entries entries;
        bool encrypt; // otherwise cut in half
        const char* message;
    } cases[] = {
        {"geheim.xlsx", xlsx, true, "nicht als Excel-Arbeitsmappe gelesen werden"},
        {"geheim.ods", ods, true, "nicht als OpenDocument-Tabelle gelesen werden"},
        {"halb.xlsx", xlsx, false, "ist keine Excel-Arbeitsmappe: sie ist kein lesbares ZIP-Archiv"},
        {"halb.ods", ods, false, "ist keine OpenDocument-Tabelle: sie ist kein lesbares ZIP-Archiv"},
    };
    for (const auto& c : cases) {
        const QString path = dir.file(QString::fromUtf8(c.file));
        ziptest::writeZip(path, c.entries);
        if (c.encrypt) {
            ziptest::encryptEntries(path);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // A zip file keeps its directory at the end, so losing the second half leaves no
            // readable archive although the first entries are still there.
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        const std::string message = messageOf(path);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.file << ": " << message;
        // Works in both directions: an encrypted package must be called encrypted, and a truncated
        // one must not.
        EXPECT_EQ(message.find("verschlüsselt") != std::string::npos, c.encrypt) << c.file << ": " << message;
    }
}

TEST(HostileOds, RepeatedTextsAreKeptOnceAndGrowingTextsAreChecked) {
    testsupport::TempDir dir;
    // A long text repeated over a whole row width and 64 rows: about a million cells.
    const QByteArray repeated =
        "<table:table table:name=\"Wiederholt\"><table:table-row table:number-rows-repeated=\"64\">"
        "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"16384\"><text:p>" +
        QByteArray(30000, 'w') + "</text:p></table:table-cell></table:table-row></table:table>";
    const QString path = dir.file(QStringLiteral("wiederholt.ods"));
    ziptest::writeZip(path, ziptest::odsEntries({}, repeated));
    ReadLimits limits;
    // One copy of 30,000 characters fits easily. Counted per cell, 1,048,576 cells would come to
    // more than 31 billion characters.
    limits.maxTextChars = 100'000;
    const Workbook book = Workbook::open(path, limits);
    EXPECT_EQ(book.worksheet(1).cellCount(), 64 * 16384);
    // Reads the last cell of the repeated block, so the repetition reaches the full width and the
    // last row.
    EXPECT_EQ(book.worksheet(1).cell(64, 16384).toString().size(), 30000);

    // Spaces written as <text:s text:c="1000"/> a hundred thousand times.
    const QByteArray spaces =
        "<table:table table:name=\"Leer\"><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>" +
        QByteArray("<text:s text:c=\"1000\"/>").repeated(100000) +
        "</text:p></table:table-cell></table:table-row></table:table>";
    const QString spacesPath = dir.file(QStringLiteral("leerzeichen.ods"));
    ziptest::writeZip(spacesPath, ziptest::odsEntries({}, spaces));
    // The elements stand for 100 million spaces in about 2.3 MB of XML. The limit for a cell is
    // passed early: 32 of them make 32,000 characters, the 33rd makes 33,000.
    EXPECT_MESSAGE(spacesPath, ReadLimits(), "32.767 Zeichen");

    // The same limit reached by plain characters, 40,000 in a single paragraph, instead of by
    // repeated space elements.
    const QByteArray longText =
        "<table:table table:name=\"Lang\"><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>" +
        QByteArray(40000, 'l') + "</text:p></table:table-cell></table:table-row></table:table>";
    const QString longPath = dir.file(QStringLiteral("lang.ods"));
    ziptest::writeZip(longPath, ziptest::odsEntries({}, longText));
    EXPECT_MESSAGE(longPath, ReadLimits(), "32.767 Zeichen");
}

// Work that used to grow with the square of what a small file repeats: each new sheet name
// compared with all earlier ones, a number format analysed again for each cell format that
// names it, a table of every shared string made again for every sheet.
TEST(HostileXlsx, RepeatedSheetsFormatsAndSharedStringsCostLinearTime) {
    testsupport::TempDir dir;
    QByteArray tables;
    for (int i = 1; i <= 20000; ++i)
        tables += "<table:table table:name=\"Blatt " + QByteArray::number(i) + "\"/>";
    const QString odsPath = dir.file(QStringLiteral("blaetter.ods"));
    ziptest::writeZip(odsPath, ziptest::odsEntries({}, tables));
    const Workbook ods = Workbook::open(odsPath);
    EXPECT_EQ(ods.sheetCount(), 20000);
    ziptest::writeZip(odsPath, ziptest::odsEntries({}, tables + "<table:table table:name=\"BLATT 123\"/>"));
    EXPECT_MESSAGE(odsPath, ReadLimits(), "schon ein Blatt dieses Namens");

    ziptest::Xlsx formats;
    formats.styles = "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + QByteArray(ziptest::kMainNs) +
                     "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"DD.MM.YYYY\"/></numFmts>"
                     "<cellXfs count=\"100000\">" +
                     QByteArray("<xf numFmtId=\"164\"/>").repeated(100000) + "</cellXfs></styleSheet>";
    const QString formatsPath = dir.file(QStringLiteral("formate.xlsx"));
    ziptest::writeZip(formatsPath, formats.entries({ziptest::worksheetXml(
                                       "<row r=\"1\"><c r=\"A1\" s=\"99999\"><v>45000</v></c></row>")}));
    EXPECT_EQ(Workbook::open(formatsPath).worksheet(1).cell(1, 1), QVariant(QDate(2023, 3, 15)));

    // 200,000 shared strings and 2,000 sheets that each show the last one.
    ziptest::Xlsx shared;
    shared.sheets = 2000;
    shared.sharedStrings = ziptest::sharedStringsXml(QByteArray("<si><t>a</t></si>").repeated(199999) +
                                                     "<si><t>zuletzt</t></si>");
    const std::vector<QByteArray> parts(
        2000, ziptest::worksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>199999</v></c></row>"));
    const QString sharedPath = dir.file(QStringLiteral("geteilt-blaetter.xlsx"));
    ziptest::writeZip(sharedPath, shared.entries(parts));
    const Workbook book = Workbook::open(sharedPath);
    ASSERT_EQ(book.sheetCount(), 2000);
    EXPECT_EQ(book.worksheet(2000).cell(1, 1), QVariant(QStringLiteral("zuletzt")));
    EXPECT_EQ(book.worksheet(1).cell(1, 1), QVariant(QStringLiteral("zuletzt")));
}

// One cell in the last row and column: the sheet keeps two cells, and the lines that hold a
// value are found from the cells that exist, not by probing the grid.
TEST(HostileXlsx, ACellAtTheEndOfTheGridCostsOneCell) {
    testsupport::TempDir dir;
    ziptest::Xlsx far;
    const QString path = dir.file(QStringLiteral("weit.xlsx"));
    ziptest::writeZip(path, far.entries({ziptest::worksheetXml(
                                "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c "
                                "r=\"XFD1048576\"><v>2</v></c></row>")}));
    const Workbook book = Workbook::open(path);
    const Worksheet& sheet = book.worksheet(1);
    EXPECT_EQ(sheet.usedRange().address(), QStringLiteral("$A$1:$XFD$1048576"));
    EXPECT_EQ(sheet.linesWithValues(false, 1, 16384), std::vector<int>({1, 1048576}));
    EXPECT_EQ(sheet.linesWithValues(false, 2, 16383), std::vector<int>());
    EXPECT_EQ(sheet.linesWithValues(true, 1, 1048576), std::vector<int>({1, 16384}));
    EXPECT_EQ(sheet.linesWithValues(true, 2, 1048576), std::vector<int>({16384}));
}
