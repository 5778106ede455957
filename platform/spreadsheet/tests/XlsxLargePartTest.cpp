#include "ZipTestSupport.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/tests/SheetTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform::sheet;

// A part of a megabyte or more is inflated on a second thread while the reading thread scans
// it; numbers take a short way when they are plain decimals. The cells, the progress and the
// failures must be those of the plain way.
namespace {

using sheettest::messageOf;

// One row of every kind of cell: a number, a shared string, an inline text with umlauts and a
// line end, a boolean, a date (style 1) and a number kept as text by its "00000" format (style 2).
QByteArray mixedRow(int r) {
    const QByteArray n = QByteArray::number(r);
    return "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" +
           QByteArray::number(r % 3) + "</v></c><c r=\"C" + n +
           "\" t=\"inlineStr\"><is><t>M\xC3\xBCller &amp; S\xC3\xB6hne\r\n" + n + "</t></is></c><c r=\"D" +
           n + "\" t=\"b\"><v>" + QByteArray::number(r % 2) + "</v></c><c r=\"E" + n + "\" s=\"1\"><v>" +
           QByteArray::number(42000 + r % 1000) + "</v></c><c r=\"F" + n + "\" s=\"2\"><v>" +
           QByteArray::number(1000 + r % 100) + "</v></c></row>";
}

ziptest::Xlsx mixedParts() {
    ziptest::Xlsx parts;
    parts.sharedStrings =
        ziptest::sharedStringsXml("<si><t>null</t></si><si><t>eins</t></si><si><t>zwei</t></si>");
    parts.styles = QByteArray("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + ziptest::kMainNs +
                   "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"00000\"/></numFmts><cellXfs>"
                   "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    return parts;
}

QByteArray mixedSheet(int rows, const QByteArray& tail = {}) {
    QByteArray xml;
    for (int r = 1; r <= rows; ++r)
        xml += mixedRow(r);
    return ziptest::worksheetXml(xml + tail);
}

} // namespace

TEST(XlsxLargePart, CellsAndProgressAreThoseOfTheSmallPart) {
    testsupport::TempDir dir;
    const QString small = dir.file(QStringLiteral("klein.xlsx"));
    const QString large = dir.file(QStringLiteral("gross.xlsx"));
    const QByteArray largeSheet = mixedSheet(20000);
    ASSERT_GT(largeSheet.size(), 4 * 1024 * 1024) << "the part must be read on two threads";
    ziptest::writeZip(small, mixedParts().entries({mixedSheet(100)}));
    ziptest::writeZip(large, mixedParts().entries({largeSheet}));

    const Workbook smallBook = Workbook::open(small);
    const std::thread::id reader = std::this_thread::get_id();
    ReadLimits limits;
    std::vector<std::pair<qint64, qint64>> reports; // of the sheet part: the others are small
    bool onReader = true;
    limits.progress = [&](qint64 done, qint64 total) {
        onReader = onReader && std::this_thread::get_id() == reader;
        if (total == largeSheet.size())
            reports.emplace_back(done, total);
    };
    const Workbook largeBook = Workbook::open(large, limits);
    EXPECT_TRUE(onReader) << "a window hears of the progress on its own thread";
    ASSERT_GT(reports.size(), 10u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back().first, largeSheet.size()) << "the last report is the whole part";

    const Worksheet& s = smallBook.worksheet(1);
    const Worksheet& l = largeBook.worksheet(1);
    EXPECT_EQ(l.cellCount(), 20000 * 6);
    EXPECT_EQ(l.usedRange().address(), "$A$1:$F$20000");
    for (int r = 1; r <= 100; ++r)
        for (int c = 1; c <= 6; ++c)
            EXPECT_EQ(l.cell(r, c), s.cell(r, c)) << r << "," << c;
    EXPECT_EQ(l.cell(20000, 1), QVariant(20000.0));
    EXPECT_EQ(l.cell(20000, 2), QVariant(QStringLiteral("zwei")));
    EXPECT_EQ(l.cell(20000, 3), QVariant(QString::fromUtf8("Müller & Söhne\n20000")));
    EXPECT_EQ(l.cell(20000, 4), QVariant(false));
    EXPECT_EQ(l.cell(20000, 5), QVariant(QDate(1899, 12, 30).addDays(42000)));
    EXPECT_EQ(l.cell(20000, 6), QVariant(QStringLiteral("01000")));
}

// Every failure of a large part is the one the plain reading meets first: the inflating
// thread's (a part too large), the scanner's (damaged XML) or the cells' (a bad reference, too
// many cells), and the reader ends without waiting for the rest.
TEST(XlsxLargePart, FailuresAreThoseOfTheFirstBadPlace) {
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("fehler.xlsx"));
    const auto write = [&](const QByteArray& sheet) {
        ziptest::writeZip(path, mixedParts().entries({sheet}));
    };

    write(mixedSheet(20000));
    ReadLimits limits;
    limits.maxEntryBytes = 2 * 1024 * 1024;
    EXPECT_NE(messageOf(path, limits).find("entpackt größer als 2 MB"), std::string::npos)
        << messageOf(path, limits);
    limits = {};
    limits.maxCells = 50000;
    EXPECT_NE(messageOf(path, limits).find("mehr als 50.000 gefüllte Zellen"), std::string::npos)
        << messageOf(path, limits);

    // Damaged XML at the very end; a bad cell reference before it wins.
    write(mixedSheet(20000, "<row r=\"20001\"><c r=\"A20001\"><v>1</v></c></row></bruch>"));
    std::string message = messageOf(path);
    EXPECT_NE(message.find("beschädigt"), std::string::npos) << message;
    EXPECT_NE(message.find("sheet1.xml"), std::string::npos) << message;
    write(mixedSheet(20000, "<row r=\"20001\"><c r=\"ZZZZ1\"><v>1</v></c></row></bruch>"));
    message = messageOf(path);
    EXPECT_NE(message.find("ZZZZ1"), std::string::npos) << message;
}

// Plain decimals are converted on a short way: every number text must give what toDouble
// gives, and a text that is no number stays text.
TEST(XlsxNumbers, NumberTextsGiveTheValuesOfToDouble) {
    const char* texts[] = {"0",
                           "7",
                           "-0",
                           "42005",
                           "-12.5",
                           "0.1",
                           "3.14159265358979",
                           "123456789012345",
                           "1234567890123456",
                           "99999999999999999999",
                           "0.30000000000000004",
                           "1e3",
                           "1E-7",
                           "+5",
                           " 8 ",
                           "00012",
                           "5.",
                           ".5",
                           "-.5",
                           "1.2.3",
                           "abc",
                           "12a",
                           "2.5e308",
                           "-",
                           "0000000000000000001.5"};
    QByteArray rows;
    int r = 0;
    for (const char* t : texts) {
        ++r;
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                QByteArray(t) + "</v></c></row>";
    }
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("zahlen.xlsx"));
    ziptest::writeZip(path, ziptest::Xlsx().entries({ziptest::worksheetXml(rows)}));
    const Workbook book = Workbook::open(path);
    r = 0;
    for (const char* t : texts) {
        ++r;
        bool ok = false;
        const double expected = QStringView(QString::fromLatin1(t)).trimmed().toDouble(&ok);
        const QVariant value = book.worksheet(1).cell(r, 1);
        if (ok) {
            ASSERT_EQ(value.typeId(), QMetaType::Double) << t;
            EXPECT_EQ(value.toDouble(), expected) << t;
            EXPECT_EQ(std::signbit(value.toDouble()), std::signbit(expected)) << t;
        } else {
            EXPECT_EQ(value, QVariant(QString::fromLatin1(t))) << t;
        }
    }
}
