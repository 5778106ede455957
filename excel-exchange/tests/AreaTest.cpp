#include "excel-exchange/core/TableArea.h"

#include "platform/spreadsheet/Workbook.h"

#include "excel-exchange/tests/Printers.h"

#include <gtest/gtest.h>

using namespace tavikexcelimex;
namespace sheet = platform::sheet;

namespace {

TEST(ExcelArea, ColumnLettersCountInBase26) {
    // Letters act as base 26 digits from 1 to 26 with no zero, so ZZ is 26 * 26 + 26 = 702 and XFD
    // is 24 * 676 + 6 * 26 + 4 = 16384, the last column. XFE lies one past it and gives 0, as do
    // empty and mixed input.
    const std::pair<const char*, int> cases[] = {
        {"A", 1},     {"Z", 26},  {"AA", 27},     {"AB", 28}, {"AZ", 52}, {"BA", 53}, {"ZZ", 702},
        {"AAA", 703}, {"ab", 28}, {"XFD", 16384}, {"XFE", 0}, {"", 0},    {"A1", 0}};
    for (const auto& [letters, number] : cases)
        EXPECT_EQ(columnFromLetters(QString::fromLatin1(letters)), number) << letters;
}

TEST(ExcelArea, FromUsedRangeAddress) {
    struct Case {
        const char* address;
        int lastRow, lastColumn;
        TableArea expected;
    };
    // The address supplies the start, while the end comes from the two numbers: "$3:$9" names no
    // column, yet the area ends at column 4.
    const Case cases[] = {
        {"$B$3:$F$20", 20, 6, {3, 2, 20, 6}},
        {"$AB$5:$AC$9", 9, 29, {5, 28, 9, 29}},
        {"$BA$1:$BB$2", 2, 54, {1, 53, 2, 54}},
        {"$C$7", 7, 3, {7, 3, 7, 3}},                // one cell: no ":"
        {"$A$1", 1, 1, {1, 1, 1, 1}},                // empty sheet
        {"B3:F20", 20, 6, {3, 2, 20, 6}},            // relative form reads the same
        {"$AAB$4:$AAC$5", 5, 705, {4, 704, 5, 705}}, // beyond ZZ
        {"", 1, 1, {1, 1, 1, 1}},                    // nothing readable: 1 and 1
        {"$3:$9", 9, 4, {3, 1, 9, 4}},               // no letters: start column 1
        {"$C$:$D$", 5, 4, {1, 3, 5, 4}},             // no digits: start row 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(areaFromUsedRange(QString::fromLatin1(c.address), c.lastRow, c.lastColumn), c.expected)
            << c.address;
}

TEST(ExcelArea, RecognisesTheUsedRangeOfRealSheets) {
    sheet::Workbook book = sheet::Workbook::create();
    sheet::Worksheet& ws = book.worksheet(1);
    EXPECT_EQ(recognizeArea(ws), (TableArea{1, 1, 1, 1}));
    ws.setCellText(3, 2, QStringLiteral("Name"));
    EXPECT_EQ(recognizeArea(ws), (TableArea{3, 2, 3, 2}));
    ws.setCellText(20, 6, QStringLiteral("x"));
    ws.setCellText(10, 4, QStringLiteral("y"));
    EXPECT_EQ(recognizeArea(ws), (TableArea{3, 2, 20, 6}));
    // This cell lies above and far to the right of the others, so the first row drops to 2 and the
    // last column grows to 704, while first column 2 and last row 20 stay.
    ws.setCellText(2, 704, QStringLiteral("weit rechts"));
    EXPECT_EQ(recognizeArea(ws), (TableArea{2, 2, 20, 704}));
}

TEST(ExcelArea, ClampKeepsTypedNumbersInsideTheGrid) {
    EXPECT_EQ(clampToGrid({0, 0, 2'000'000'000, 2'000'000'000}),
              (TableArea{1, 1, sheet::kMaxRows, sheet::kMaxColumns}));
    // Clamping must not swap or repair a reversed area, because end before start is how an empty
    // area is expressed.
    const TableArea empty = clampToGrid({5, 5, 4, 4});
    EXPECT_LT(empty.EZeile, empty.AZeile);
    EXPECT_LT(empty.ESpalte, empty.ASpalte);
}

TEST(ExcelHeadings, GenericNamesWithoutHeadings) {
    struct Case {
        TableArea area;
        bool columns;
        int count;
    };
    const Case cases[] = {
        {{3, 2, 20, 6}, false, 5}, // B3:F20 records in rows: one name per column
        {{3, 2, 20, 6}, true, 18}, // records in columns: one name per row
        {{1, 1, 1, 1}, false, 1},
        {{5, 5, 5, 4}, false, 0}, // end before start: nothing
    };
    for (const Case& c : cases) {
        // The two flags say whether the area has headings and whether records lie in columns.
        // Without headings the sheet is not needed, so null is accepted.
        const QStringList h = readHeadings(nullptr, c.area, {false, c.columns});
        // Stops the test on a wrong size, since the loop below would otherwise index past the end
        // of the list.
        ASSERT_EQ(h.size(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(h.at(i), QStringLiteral("Feld%1").arg(i + 1));
    }
}

TEST(ExcelHeadings, ReadFromTheFirstRowOrColumnTrimmedInTheUsersLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    sheet::Workbook book = sheet::Workbook::create();
    sheet::Worksheet& ws = book.worksheet(1);
    ws.setCell(3, 2, QStringLiteral("  Vorname \t"));
    ws.setCell(3, 3, 12.5);
    // (3, 4) stays empty and keeps its place
    ws.setCell(3, 5, QStringLiteral("\x01Name\x02"));
    ws.setCell(4, 2, QStringLiteral("Zeile 4"));
    EXPECT_EQ(readHeadings(&ws, {3, 2, 9, 5}, {true, false}, german),
              (QStringList{"Vorname", "12,5", "", "Name"}));
    // With records in columns the headings run down column 2 from row 3 to row 5; the empty last
    // cell still gets an entry.
    EXPECT_EQ(readHeadings(&ws, {3, 2, 5, 5}, {true, true}, german), (QStringList{"Vorname", "Zeile 4", ""}));
    // Ticking the heading box without a sheet still gives generic names.
    EXPECT_EQ(readHeadings(nullptr, {3, 2, 5, 3}, {true, false}, german), (QStringList{"Feld1", "Feld2"}));
}

// One long text shown by every heading cell (a shared string of a hostile workbook) is kept
// only as long as a heading can be, not once per cell at its full length.
TEST(ExcelHeadings, LongHeadingTextsAreCutToTheHeadingLength) {
    sheet::Workbook book = sheet::Workbook::create();
    sheet::Worksheet& ws = book.worksheet(1);
    const sheet::Worksheet::TextRef text = ws.storeText(1, 1, QString(30000, u'x'));
    for (int c = 2; c <= 100; ++c)
        ws.storeTextRef(1, c, text);
    const QStringList headings = readHeadings(&ws, {1, 1, 2, 100}, {true, false});
    ASSERT_EQ(headings.size(), 100);
    for (const QString& h : headings)
        EXPECT_EQ(h, QString(kMaxHeadingChars, u'x'));
}

} // namespace
