// A workbook read row by row gives, in every pass, the rows of the workbook read whole: the same
// cells with the same values and types, the same error cells, the same used range; an .xlsx
// sheet is streamed from its part, so a part beyond the entry limit is read, and what one row
// may cost is bounded instead.
#include "platform/spreadsheet/SheetRows.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/tests/ZipTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sheet = platform::sheet;

namespace {

// Every row of a pass, as text a failure can show.
QStringList rowsText(const sheet::SheetRows& rows) {
    QStringList out;
    rows.forEachRow([&](const sheet::SheetRow& row) {
        QString line = QString::number(row.row) + u':';
        for (const auto& cell : row.cells)
            line += QStringLiteral(" %1=%2(%3)")
                        .arg(cell.column)
                        .arg(cell.value.toString(), QString::fromLatin1(cell.value.typeName()));
        for (const auto& e : row.errors)
            line += QStringLiteral(" !%1,%2=%3").arg(e.row).arg(e.column).arg(e.code);
        out << line;
        return true;
    });
    return out;
}

void expectSameRows(const sheet::Workbook& whole, const sheet::RowWorkbook& streamed) {
    ASSERT_EQ(streamed.worksheetCount(), whole.worksheetCount());
    EXPECT_EQ(streamed.defaultWorksheetPosition(), whole.defaultWorksheetPosition());
    for (int i = 1; i <= whole.worksheetCount(); ++i) {
        const sheet::Worksheet& ws = whole.worksheet(i);
        const sheet::SheetRows& rows = streamed.worksheet(i);
        SCOPED_TRACE(ws.name().toStdString());
        EXPECT_EQ(rows.name(), ws.name());
        EXPECT_EQ(rows.isHidden(), ws.isHidden());
        EXPECT_EQ(rows.usedRange(), ws.usedRange());
        const QStringList expected = rowsText(*sheet::rowsOf(ws));
        EXPECT_EQ(rowsText(rows), expected);
        EXPECT_EQ(rowsText(rows), expected) << "a second pass";
        // The error cells a sheet in memory lists are those the rows carry.
        qsizetype errors = 0;
        rows.forEachRow([&](const sheet::SheetRow& row) {
            errors += qsizetype(row.errors.size());
            return true;
        });
        EXPECT_EQ(errors, qsizetype(ws.errorCells().size()));
    }
}

QByteArray cellsRow(int row, const QByteArray& cells) {
    return "<row r=\"" + QByteArray::number(row) + "\">" + cells + "</row>";
}

TEST(SheetRows, StreamedXlsxGivesTheRowsOfTheWorkbookReadWhole) {
    const QDir data(testsupport::sourcePath(QStringLiteral("platform/spreadsheet/tests/data")));
    for (const QString& name : {QStringLiteral("libreoffice.xlsx"), QStringLiteral("libreoffice-values.xlsx"),
                                QStringLiteral("openpyxl.xlsx"), QStringLiteral("openpyxl-values.xlsx"),
                                QStringLiteral("escapes.xlsx"), QStringLiteral("lying-dimension.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = data.filePath(name);
        expectSameRows(sheet::Workbook::open(path), *sheet::RowWorkbook::open(path));
    }

    // Hand-made: shared texts, inline texts, booleans, errors, a cell given twice, cells out of
    // order within a row, cells without a reference, an emptied cell, a row of errors only; the
    // second sheet's rows come out of order (it is read into memory once and walked there), the
    // third has none.
    testsupport::TempDir dir;
    ziptest::Xlsx x;
    x.sheets = 3;
    x.sharedStrings =
        ziptest::sharedStringsXml("<si><t>Meier</t></si><si><t xml:space=\"preserve\">  </t></si>"
                                  "<si><r><t>Zo</t></r><r><t>ë</t></r></si>");
    const QByteArray first = ziptest::worksheetXml(
        cellsRow(
            2, "<c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"D2\"><v>1.5</v></c><c r=\"C2\" t=\"b\"><v>1</v></c>") +
        cellsRow(3, "<c r=\"B3\" t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t>inline</t></is></c>"
                    "<c r=\"B3\"><v>7</v></c>") +
        cellsRow(5, "<c r=\"B5\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E5\" t=\"e\"><v>#NV</v></c>") +
        cellsRow(6, "<c r=\"B6\" t=\"s\"><v>2</v></c><c r=\"F6\" t=\"s\"><v>0</v></c><c r=\"C6\" t=\"d\">"
                    "<v>2016-03-15T00:00:00</v></c><c r=\"G6\" t=\"str\"><v></v></c>") +
        "<row r=\"8\"><c r=\"A9\"><v>9</v></c></row>");
    const QByteArray second = ziptest::worksheetXml(cellsRow(4, "<c r=\"A4\"><v>4</v></c>") +
                                                    cellsRow(2, "<c r=\"A2\"><v>2</v></c>") +
                                                    cellsRow(4, "<c r=\"B4\" t=\"s\"><v>0</v></c>"));
    const QString path = dir.file("handmade.xlsx");
    ziptest::writeZip(path, x.entries({first, second, ziptest::worksheetXml({})}));
    const sheet::Workbook whole = sheet::Workbook::open(path);
    const auto streamed = sheet::RowWorkbook::open(path);
    expectSameRows(whole, *streamed);
    EXPECT_EQ(rowsText(streamed->worksheet(2)),
              (QStringList{"2: 1=2(double)", "4: 1=4(double) 2=Meier(QString)"}));
    EXPECT_EQ(streamed->worksheet(3).usedRange(), sheet::CellRange{});

    // A pass ends where the visitor says: the rows after it are not read.
    int seen = 0;
    streamed->worksheet(1).forEachRow([&](const sheet::SheetRow&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

TEST(SheetRows, ASheetPartBeyondTheEntryLimitIsStreamedWhileOneRowStaysBounded) {
    testsupport::TempDir dir;
    ziptest::Xlsx x;
    x.sharedStrings = ziptest::sharedStringsXml("<si><t>" + QByteArray(3000, 'g') + "</t></si>");
    // Past 4 MB of XML: the pass that hands its rows over reads them on a second thread.
    constexpr int kRows = 50'000;
    QByteArray rows;
    for (int r = 1; r <= kRows; ++r)
        rows += cellsRow(r, "<c r=\"A" + QByteArray::number(r) + "\" t=\"inlineStr\"><is><t>Kind " +
                                QByteArray::number(r) + "</t></is></c><c r=\"B" + QByteArray::number(r) +
                                "\" t=\"s\"><v>0</v></c><c r=\"C" + QByteArray::number(r) + "\"><v>" +
                                QByteArray::number(r * 3) + "</v></c>");
    const QString path = dir.file("gross.xlsx");
    ziptest::writeZip(path, x.entries({ziptest::worksheetXml(rows)}));

    // The sheet's XML inflates past 256 KB: the workbook read whole refuses it at that limit;
    // with the limit it is read whole, and each pass row by row gives its rows.
    const sheet::Workbook whole = sheet::Workbook::open(path);
    sheet::ReadLimits limits;
    limits.maxEntryBytes = 256 * 1024;
    limits.maxTextChars = 4000;
    EXPECT_THROW(sheet::Workbook::open(path, limits), platform::Error);

    // Row by row it is read, with every row, and the shared text (3,000 characters in every row)
    // is the table's: it does not count against what a row's own texts may hold.
    int count = 0, lastRow = 0;
    qint64 lastNumber = 0;
    const auto book = sheet::RowWorkbook::open(path, limits);
    EXPECT_EQ(book->worksheet(1).usedRange(), (sheet::CellRange{1, 1, kRows, 3}));
    EXPECT_EQ(rowsText(book->worksheet(1)), rowsText(*sheet::rowsOf(whole.worksheet(1))));
    // A pass on two threads ends where the visitor says, and the next pass is whole again.
    int seen = 0;
    book->worksheet(1).forEachRow([&](const sheet::SheetRow& row) {
        EXPECT_EQ(row.row, ++seen);
        return seen < 1000;
    });
    EXPECT_EQ(seen, 1000);
    book->worksheet(1).forEachRow([&](const sheet::SheetRow& row) {
        ++count;
        lastRow = row.row;
        lastNumber = qint64(row.cells.at(2).value.toDouble());
        return true;
    });
    EXPECT_EQ(count, kRows);
    EXPECT_EQ(lastRow, kRows);
    EXPECT_EQ(lastNumber, 3 * kRows);

    // One row whose own texts pass the text limit is refused, naming the row.
    const QByteArray big = ziptest::worksheetXml(
        cellsRow(1, "<c r=\"A1\" t=\"inlineStr\"><is><t>" + QByteArray(2500, 'a') + "</t></is></c>") +
        cellsRow(2, "<c r=\"A2\" t=\"inlineStr\"><is><t>" + QByteArray(2500, 'b') +
                        "</t></is></c><c r=\"B2\" t=\"inlineStr\"><is><t>" + QByteArray(2500, 'c') +
                        "</t></is></c>"));
    const QString bigPath = dir.file("zeile.xlsx");
    ziptest::writeZip(bigPath, x.entries({big}));
    try {
        sheet::RowWorkbook::open(bigPath, limits)->worksheet(1).usedRange();
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("die Zeile 2 im Blatt \"Blatt1\"")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("4.000 Zeichen"))) << e.message().toStdString();
    }
}

} // namespace
