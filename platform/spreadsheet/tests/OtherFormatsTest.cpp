/*
 * Opens stored .ods and .xls fixtures through Workbook::open and compares the cells read with maps
 * of row and column to typed value. expectSameCells checks both directions, so a missing cell and
 * an extra one both fail. For .ods the tests also pin the used range and the cell limit, where
 * repeated rows and columns could be counted wrongly.
 */
#include "SheetTestSupport.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace platform::sheet;
using namespace sheettest;

TEST(Ods, ReadsLibreOfficeTablesWithoutExpandingRepeats) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice.ods")));
    EXPECT_EQ(book.worksheetNames(),
              QStringList({QStringLiteral("Klasse 3b"), QStringLiteral("Zweites Blatt")}));
    expectSameCells(simpleSheet(Booleans::AsNumbers, true), cellsOf(book.worksheet(1)),
                    QStringLiteral("libreoffice.ods"));
    // AAB is column 704 (26 * 26 + 26 + 2), the far cell in row 9 that simpleSheet adds when its
    // second argument is true.
    EXPECT_EQ(book.worksheet(1).usedRange().address(), "$A$1:$AAB$9");
    EXPECT_EQ(book.worksheet(2).usedRange().address(), "$A$1");
}

TEST(Ods, HandMadeContentCoversTypesRepeatsMergesAndComments) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("handmade.ods")));
    ASSERT_EQ(book.worksheetCount(), 2);
    const Cells expected = {
        {{3, 3}, true},
        {{3, 4}, QTime(13, 45)},
        {{3, 5}, QStringLiteral("zwei   Leer\tTab\nzweiter Absatz")},
        {{3, 6}, QStringLiteral("mit Kommentar")}, // the comment is no cell text
        {{3, 7}, QDateTime(QDate(2016, 1, 2), QTime(8, 30))},
        {{3, 8}, 0.25},
        // A merged cell, then a value repeated over two columns, in a row repeated twice.
        {{4, 1}, 7.0},
        {{4, 3}, QStringLiteral("doppelt")},
        {{4, 4}, QStringLiteral("doppelt")},
        {{5, 1}, 7.0},
        {{5, 3}, QStringLiteral("doppelt")},
        {{5, 4}, QStringLiteral("doppelt")},
    };
    expectSameCells(expected, cellsOf(book.worksheet(1)), QStringLiteral("handmade.ods"));
    // Row 3 and column H come from cell {3, 8}, column A and row 5 from the repeated row.
    EXPECT_EQ(book.worksheet(1).usedRange().address(), "$A$3:$H$5");
    // A sheet of nothing but repeated empty cells stays empty.
    EXPECT_TRUE(book.worksheet(QStringLiteral("Leer")).isEmpty());
}

TEST(Ods, RepeatedValuesCountAgainstTheCellLimit) {
    ReadLimits limits;
    // The file holds 12 cells: six in row 3 and three in each of rows 4 and 5. Eleven must
    // therefore throw and twelve pass, which shows that each copy of a repeated cell counts.
    limits.maxCells = 11;
    EXPECT_THROW(Workbook::open(fixture(QStringLiteral("handmade.ods")), limits), platform::Error);
    limits.maxCells = 12;
    EXPECT_NO_THROW(Workbook::open(fixture(QStringLiteral("handmade.ods")), limits));
}

TEST(Xls, ReadsAnXlsWrittenByLibreOffice) {
    const Workbook book = Workbook::open(fixture(QStringLiteral("libreoffice.xls")));
    EXPECT_EQ(book.worksheetNames(),
              QStringList({QStringLiteral("Klasse 3b"), QStringLiteral("Zweites Blatt")}));
    // The .xls grid ends at column IV.
    expectSameCells(simpleSheet(Booleans::Real, false), cellsOf(book.worksheet(1)),
                    QStringLiteral("libreoffice.xls"));
    EXPECT_EQ(book.worksheet(2).cell(1, 1), QVariant(QStringLiteral("nur eins")));
}
