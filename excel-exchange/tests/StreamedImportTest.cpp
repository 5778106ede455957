// The import read row by row from the file (RowWorkbook, as the dialog and `tavik excel-import`
// read an .xlsx) gives the class the import of the workbook read whole gives: the same area,
// headings, counts, messages, error cells and stored records, record by record, in a class file
// and on the PostgreSQL test server (where a failed row takes back everything on both paths).
#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/SheetRows.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/tests/ZipTestSupport.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tavikexcelimex;
using platform::data::Backend;
namespace sheet = platform::sheet;

namespace {

struct Imported {
    TableArea area;
    QStringList headings;
    TransferResult result;
    QList<QVariantList> stored;
};

// Every record of the pupil table, every field, in key order.
QList<QVariantList> storedRecords(platform::data::Connection& c) {
    platform::data::Table t(c, QStringLiteral("Namen"));
    t.open();
    QList<QVariantList> rows;
    for (t.first(); !t.eof(); t.next()) {
        QVariantList row;
        for (int i = 0; i < t.fieldCount(); ++i)
            row << t.fields(i).value();
        rows << row;
    }
    return rows;
}

// The steps of the dialog on a sheet: area, headings, automatic pairing, transfer.
template <class Sheet>
Imported importSheet(host::ClassDatabase& db, const Sheet& ws, const TableLayout& layout,
                     const std::optional<TableArea>& typed) {
    Imported out;
    out.area = typed ? *typed : recognizeArea(ws);
    PairingState pairing;
    pairing.setFields(PairingState::importFields(db.pupils()));
    pairing.setHeadings(readHeadings(&ws, out.area, layout));
    out.headings = pairing.displayTexts();
    pairing.autoMatch(TranslationList::load(
        testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt"))));
    out.result = transferRows(db.pupils(), &db.connection(), ws, out.area, layout, pairing);
    out.stored = storedRecords(db.connection());
    return out;
}

void expectSame(const Imported& whole, const Imported& streamed) {
    EXPECT_EQ(streamed.area, whole.area);
    EXPECT_EQ(streamed.headings, whole.headings);
    EXPECT_EQ(streamed.result.appended, whole.result.appended);
    EXPECT_EQ(streamed.result.leftOut, whole.result.leftOut);
    EXPECT_EQ(streamed.result.stopped, whole.result.stopped);
    EXPECT_EQ(streamed.result.rolledBack, whole.result.rolledBack);
    EXPECT_EQ(streamed.result.failedAt, whole.result.failedAt);
    EXPECT_EQ(streamed.result.message, whole.result.message);
    ASSERT_EQ(streamed.result.errorCells.size(), whole.result.errorCells.size());
    for (size_t i = 0; i < whole.result.errorCells.size(); ++i) {
        EXPECT_EQ(streamed.result.errorCells[i].row, whole.result.errorCells[i].row);
        EXPECT_EQ(streamed.result.errorCells[i].column, whole.result.errorCells[i].column);
        EXPECT_EQ(streamed.result.errorCells[i].code, whole.result.errorCells[i].code);
    }
    ASSERT_EQ(streamed.stored.size(), whole.stored.size());
    for (int r = 0; r < whole.stored.size(); ++r)
        EXPECT_EQ(streamed.stored[r], whole.stored[r]) << "record " << r + 1;
}

QByteArray inlineCell(const char* ref, const QByteArray& text) {
    return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

QByteArray sharedCell(const char* ref, int index) {
    return QByteArray("<c r=\"") + ref + "\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
}

// A class list as other programs write it: shared texts (one in many cells), inline texts,
// numbers, an error value in a paired column, a blank row and an empty row inside the table, a
// value only in an unpaired column; on the second sheet a bad gender in row 6 stops the
// transfer; the third sheet holds its records in columns.
void writeClassWorkbook(const QString& path) {
    ziptest::Xlsx x;
    x.sheets = 3;
    x.sharedStrings = ziptest::sharedStringsXml(
        "<si><t>Name</t></si><si><t>Vorname</t></si><si><t>Geschlecht</t></si><si><t>PLZ</t></si>"
        "<si><t>weiblich</t></si><si><t>m</t></si><si><t>Bemerkung</t></si><si><t>  </t></si>");
    auto row = [](int r, const QByteArray& cells) {
        return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>";
    };
    const QByteArray first = ziptest::worksheetXml(
        row(2, sharedCell("B2", 0) + sharedCell("C2", 1) + sharedCell("D2", 2) + sharedCell("E2", 3) +
                   sharedCell("F2", 6)) +
        row(3, inlineCell("B3", "Meier") + inlineCell("C3", "Jana") + sharedCell("D3", 4) +
                   "<c r=\"E3\"><v>1067</v></c>") +
        row(4, sharedCell("B4", 7)) +
        row(6, inlineCell("B6", "Lange") + inlineCell("C6", "Zo&#235;") + sharedCell("D6", 5) +
                   "<c r=\"E6\" t=\"e\"><v>#DIV/0!</v></c>") +
        row(7, inlineCell("F7", "nur Bemerkung")) +
        row(8, inlineCell("B8", "Wójcik") + sharedCell("D8", 4) + "<c r=\"E8\"><v>1097</v></c>"));
    const QByteArray second = ziptest::worksheetXml(
        row(1, sharedCell("A1", 0) + sharedCell("B1", 2)) +
        row(2, inlineCell("A2", "Eins") + sharedCell("B2", 4)) +
        row(3, inlineCell("A3", "Zwei") + sharedCell("B3", 5)) +
        row(5, inlineCell("A5", "Vier") + "<c r=\"B5\" t=\"e\"><v>#NV</v></c>") +
        row(6, inlineCell("A6", "Fünf") + inlineCell("B6", "Drache")) + row(7, inlineCell("A7", "Sechs")));
    const QByteArray third = ziptest::worksheetXml(
        row(1, sharedCell("A1", 0) + inlineCell("B1", "Roth") + inlineCell("D1", "Kühn")) +
        row(2, sharedCell("A2", 1) + inlineCell("B2", "Ida") + inlineCell("C2", "Ben") +
                   inlineCell("D2", "Ola")) +
        row(3, sharedCell("A3", 2) + sharedCell("B3", 4) + sharedCell("C3", 5) + sharedCell("D3", 4)));
    ziptest::writeZip(path, x.entries({first, second, third}));
}

// One sheet with the rows given and, unless `dimension` is empty, the range it declares (which
// Excel, LibreOffice and libxlsxwriter write before the rows and other programs may get wrong).
void writeDeclaredSheet(const QString& path, const QByteArray& dimension, const QByteArray& rows) {
    ziptest::Xlsx x;
    x.sharedStrings = ziptest::sharedStringsXml(
        "<si><t>Name</t></si><si><t>Vorname</t></si><si><t>Geschlecht</t></si><si><t>PLZ</t></si>"
        "<si><t>weiblich</t></si><si><t>m</t></si><si><t>Bemerkung</t></si><si><t>  </t></si>");
    QByteArray part = ziptest::worksheetXml(rows);
    if (!dimension.isEmpty())
        part.replace("<sheetData>", "<dimension ref=\"" + dimension + "\"/><sheetData>");
    ziptest::writeZip(path, x.entries({part}));
}

class StreamedImport : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        wholeDb = openClass(QStringLiteral("ganz.sqlite"), wholeSchema);
        streamedDb = openClass(QStringLiteral("zeilen.sqlite"), streamedSchema);
    }
    void TearDown() override {
        wholeDb.reset();
        streamedDb.reset();
        QLocale::setDefault(QLocale::c());
    }
    std::unique_ptr<host::ClassDatabase> openClass(const QString& file,
                                                   std::unique_ptr<testsupport::PostgresSchema>& schema) {
        QString where = dir.file(file);
        if (GetParam() == Backend::Postgres) {
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Strom \"x\""));
            where = schema->uri();
        }
        host::createDemoClass(where);
        auto db = host::ClassDatabase::open(where, false);
        EXPECT_EQ(db->connection().backend(), GetParam());
        return db;
    }

    // Imports sheet `position` of `path` both ways into the two classes and compares them.
    // `typed`: the area as a user types it, else the recognised one.
    void compare(const QString& path, int position, const TableLayout& layout,
                 const std::optional<TableArea>& typed = std::nullopt) {
        const sheet::Workbook book = sheet::Workbook::open(path);
        const Imported whole = importSheet(*wholeDb, book.worksheet(position), layout, typed);
        const auto rows = sheet::RowWorkbook::open(path);
        const Imported streamed = importSheet(*streamedDb, rows->worksheet(position), layout, typed);
        expectSame(whole, streamed);
        last = streamed;
    }

    // As compare, the streamed import taking its area from the range the sheet declares, as
    // `tavik excel-import` does: when the transfer's pass does not confirm it, nothing is stored
    // and the import runs again from the used range. Returns whether it ran again.
    bool compareDeclared(const QString& path, const TableLayout& layout) {
        const sheet::Workbook book = sheet::Workbook::open(path);
        const Imported whole = importSheet(*wholeDb, book.worksheet(1), layout, std::nullopt);
        const auto rows = sheet::RowWorkbook::open(path);
        const sheet::SheetRows& ws = rows->worksheet(1);
        bool again = false;
        Imported streamed;
        try {
            streamed = importSheet(*streamedDb, ws, layout, recognizeExpectedArea(ws));
        } catch (const sheet::UsedRangeChanged&) {
            again = true;
            EXPECT_FALSE(ws.usedRangeUnconfirmed());
            streamed = importSheet(*streamedDb, ws, layout, std::nullopt);
        }
        EXPECT_FALSE(ws.usedRangeUnconfirmed());
        expectSame(whole, streamed);
        last = streamed;
        return again;
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> wholeSchema, streamedSchema;
    std::unique_ptr<host::ClassDatabase> wholeDb, streamedDb;
    Imported last;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

TEST_P(StreamedImport, GivesTheClassOfTheWorkbookReadWhole) {
    const bool server = GetParam() == Backend::Postgres;
    // LibreOffice's class list: a hidden sheet first, formulas, booleans, padded postal codes,
    // dates, error values, an empty row.
    SCOPED_TRACE("klasse-libreoffice.xlsx");
    compare(testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/klasse-libreoffice.xlsx")), 2,
            {true, false});
    EXPECT_GT(last.result.appended, 0);

    // The class's own export: every field of every pupil, typed cells (dates, numbers, flags).
    const QString exported = dir.file("export.xlsx");
    exportNames(wholeDb->connection(), {}, exported);
    compare(exported, 1, {true, false});
    EXPECT_GT(last.result.appended, 10);

    const QString made = dir.file("klasse.xlsx");
    writeClassWorkbook(made);
    compare(made, 1, {true, false});
    EXPECT_EQ(last.headings, (QStringList{"Name", "Vorname", "Geschlecht", "PLZ", "Bemerkung"}));
    EXPECT_EQ(last.result.appended, 4);
    EXPECT_EQ(last.result.leftOut, 2) << "the blank and the empty row";
    ASSERT_EQ(last.result.errorCells.size(), 1u);
    EXPECT_EQ(last.result.errorCells[0].code, QStringLiteral("#DIV/0!"));
    compare(made, 1, {false, false});
    // Typed areas: past the used range (trailing empty rows), inside it, ending before it starts.
    compare(made, 1, {true, false}, TableArea{2, 2, 30, 9});
    EXPECT_EQ(last.result.leftOut, 2 + 22);
    compare(made, 1, {true, false}, TableArea{3, 3, 6, 4});
    compare(made, 1, {true, false}, TableArea{5, 2, 4, 6});
    EXPECT_EQ(last.result.appended, 0);
    EXPECT_EQ(last.result.leftOut, 0);

    // A bad gender stops the transfer at row 6: in a file the rows before stay, on the server none.
    compare(made, 2, {true, false});
    EXPECT_TRUE(last.result.stopped);
    EXPECT_EQ(last.result.failedAt, 6);
    EXPECT_EQ(last.result.rolledBack, server);
    EXPECT_EQ(last.result.appended, server ? 0 : 3);

    // Records in columns.
    compare(made, 3, {true, true});
    EXPECT_EQ(last.result.appended, 3);
}

TEST_P(StreamedImport, ADeclaredRangeThatLiesGivesTheClassOfTheWorkbookReadWhole) {
    const bool server = GetParam() == Backend::Postgres;
    auto row = [](int r, const QByteArray& cells) {
        return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>";
    };
    // The used range is B2:F8: headings in row 2, a blank row 4, an empty row 5, a value only in
    // the unpaired column F in row 7, an error value.
    const QByteArray r2 = row(2, sharedCell("B2", 0) + sharedCell("C2", 1) + sharedCell("D2", 2) +
                                     sharedCell("E2", 3) + sharedCell("F2", 6));
    const QByteArray r3 = row(3, inlineCell("B3", "Meier") + inlineCell("C3", "Jana") + sharedCell("D3", 4) +
                                     "<c r=\"E3\"><v>1067</v></c>");
    const QByteArray r4 = row(4, sharedCell("B4", 7));
    const QByteArray r6 = row(6, inlineCell("B6", "Lange") + inlineCell("C6", "Zo&#235;") +
                                     sharedCell("D6", 5) + "<c r=\"E6\" t=\"e\"><v>#DIV/0!</v></c>");
    const QByteArray r7 = row(7, inlineCell("F7", "nur Bemerkung"));
    const QByteArray r8 =
        row(8, inlineCell("B8", "Wójcik") + sharedCell("D8", 4) + "<c r=\"E8\"><v>1097</v></c>");
    const QByteArray inOrder = r2 + r3 + r4 + r6 + r7 + r8;
    struct Case {
        const char* name;
        QByteArray dimension;
        QByteArray rows;
        // The declared range is not the used range, or rows out of order keep the transfer's
        // pass from confirming it: the import runs again. On a server the range is confirmed
        // by a pass of its own before the transfer, which finds the rows out of order but the
        // range right.
        bool again;
    };
    const Case cases[] = {
        {"richtig", "B2:F8", inOrder, false},
        {"fehlt", "", inOrder, false},
        {"unlesbar", "B2-F8", inOrder, false},
        {"zu klein", "B2:E6", inOrder, true},
        {"eine Zeile zu wenig", "B2:F7", inOrder, true},
        {"eine Spalte zu wenig", "C2:F8", inOrder, true},
        {"zu groß", "A1:Z40", inOrder, true},
        {"eine Zeile zu viel", "B2:F9", inOrder, true},
        {"Zeilen nicht in Folge", "B2:F8", r2 + r3 + r6 + r4 + r7 + r8, !server},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("bereich %1.xlsx").arg(QString::fromUtf8(c.name)));
        writeDeclaredSheet(path, c.dimension, c.rows);
        EXPECT_EQ(compareDeclared(path, {true, false}), c.again);
        EXPECT_EQ(last.area, (TableArea{2, 2, 8, 6}));
        EXPECT_EQ(last.result.appended, 4);
        EXPECT_EQ(last.result.leftOut, 2);
    }

    // A bad gender in row 6 stops the transfer; the pass still reads on to confirm the range. A
    // range that ends before row 6 stores rows 2 to 5 first: they are taken back, and the import
    // from the used range stops at row 6 as before (in a file with the rows before it).
    const QByteArray stops = row(1, sharedCell("A1", 0) + sharedCell("B1", 2)) +
                             row(2, inlineCell("A2", "Eins") + sharedCell("B2", 4)) +
                             row(3, inlineCell("A3", "Zwei") + sharedCell("B3", 5)) +
                             row(6, inlineCell("A6", "Fünf") + inlineCell("B6", "Drache")) +
                             row(7, inlineCell("A7", "Sechs"));
    for (const auto& [dimension, again] : {std::pair<QByteArray, bool>{"A1:B7", false}, {"A1:B5", true}}) {
        SCOPED_TRACE(dimension.constData());
        const QString path =
            dir.file(QStringLiteral("halt %1.xlsx").arg(QString::fromLatin1(dimension).remove(u':')));
        writeDeclaredSheet(path, dimension, stops);
        EXPECT_EQ(compareDeclared(path, {true, false}), again);
        EXPECT_TRUE(last.result.stopped);
        EXPECT_EQ(last.result.failedAt, 6);
        EXPECT_EQ(last.result.appended, server ? 0 : 2);
    }
}

INSTANTIATE_TEST_SUITE_P(BeideDatenbanken, StreamedImport,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// A sheet whose part inflates past the entry limit, which the workbook read whole refuses, is
// imported row by row with every record (its 6 MB of XML read on a second thread).
TEST(StreamedImportLimits, ASheetBeyondTheEntryLimitIsImported) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    testsupport::TempDir dir;
    ziptest::Xlsx x;
    x.sharedStrings = ziptest::sharedStringsXml("<si><t>Name</t></si><si><t>Vorname</t></si>");
    QByteArray rows = "<row r=\"1\">" + sharedCell("A1", 0) + sharedCell("B1", 1) + "</row>";
    for (int r = 2; r <= 40001; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\">" + inlineCell(("A" + n).constData(), "Kind " + n) +
                inlineCell(("B" + n).constData(), "Vorname " + n) + "</row>";
    }
    const QString path = dir.file("gross.xlsx");
    ziptest::writeZip(path, x.entries({ziptest::worksheetXml(rows)}));
    sheet::ReadLimits limits;
    limits.maxEntryBytes = 128 * 1024;
    EXPECT_THROW(sheet::Workbook::open(path, limits), platform::Error);

    host::createDemoClass(dir.file("k.sqlite"));
    auto db = host::ClassDatabase::open(dir.file("k.sqlite"), false);
    const int before = int(storedRecords(db->connection()).size());
    const auto book = sheet::RowWorkbook::open(path, limits);
    const sheet::SheetRows& ws = book->worksheet(1);
    const TableArea area = recognizeArea(ws);
    EXPECT_EQ(area, (TableArea{1, 1, 40001, 2}));
    PairingState pairing;
    pairing.setFields(PairingState::importFields(db->pupils()));
    pairing.setHeadings(readHeadings(&ws, area, {true, false}));
    pairing.autoMatch(TranslationList{});
    ASSERT_EQ(pairing.pairingCount(), 2);
    const TransferResult r = transferRows(db->pupils(), &db->connection(), ws, area, {true, false}, pairing);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 40000);
    const QList<QVariantList> stored = db->connection().select(
        QStringLiteral("SELECT Name, Vorname FROM Namen ORDER BY Nummer DESC LIMIT 1"));
    EXPECT_EQ(stored.value(0), (QVariantList{"Kind 40001", "Vorname 40001"}));
    EXPECT_EQ(int(storedRecords(db->connection()).size()), before + 40000);
    QLocale::setDefault(QLocale::c());
}

} // namespace
