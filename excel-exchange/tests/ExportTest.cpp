/*
 * Exports the table Namen to real workbooks and opens them again to check what arrived in the
 * cells. Each test builds an SQLite database in its own temporary directory, runs exportNames with
 * a translation list for the headings, and compares the result by cell position and type. Row 1
 * holds the headings, so record n stands in row n + 1. Failing exports are checked as well, for
 * the error and for what is left on disk. One test runs both ways of reading the records against
 * each other.
 */
#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavikexcelimex;
namespace sheet = platform::sheet;

namespace {

// Loads the list from the source tree, so a changed heading in that definition file also has to be
// changed in the expectations below.
TranslationList shippedTranslations() {
    return TranslationList::load(
        testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt")));
}

class ExcelExport : public ::testing::Test {
protected:
    // The default locale belongs to the whole process and is not restored afterwards. German makes
    // the comma the decimal separator, which is what gives the "12,5" check below its meaning.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // The framework creates a new fixture object for each test, so no test sees files of another.
    testsupport::TempDir dir;
};

TEST_F(ExcelExport, TheDemoClassWithTranslatedHeadingsOneRowPerRecord) {
    host::createDemoClass(dir.file("demo.db"));
    auto db = host::ClassDatabase::open(dir.file("demo.db"), false);
    const QString out = dir.file("Namen.xlsx");
    int calls = 0;
    const ExportResult r =
        exportNames(db->connection(), shippedTranslations(), out, [&](int, int) { ++calls; });
    EXPECT_EQ(r.records, 25);
    EXPECT_EQ(r.fields, 15);
    // The progress callback runs once per record; the heading row does not count.
    EXPECT_EQ(calls, 25);

    const sheet::Workbook book = sheet::Workbook::open(out);
    ASSERT_EQ(book.worksheetCount(), 1);
    const sheet::Worksheet& ws = book.worksheet(1);
    EXPECT_EQ(ws.name(), QStringLiteral("Tabelle1"));
    // One heading row and 25 records give 26 rows, and the 15 fields give 15 columns.
    EXPECT_EQ(ws.usedRange(), (sheet::CellRange{1, 1, 26, 15}));
    const QStringList headings{"Nummer",
                               "Nachname",
                               "Vorname",
                               "Geschlecht",
                               "Geburtsdatum",
                               "Straße",
                               "Postleitzahl",
                               "Wohnort",
                               "Telefon",
                               "Eintrittsdatum",
                               "Fahrschüler",
                               "Konfession",
                               "Erziehungsberechtigte",
                               "Anzahl Geschwister",
                               "Bemerkung"};
    for (int c = 1; c <= 15; ++c)
        EXPECT_EQ(ws.cell(1, c).toString(), headings.at(c - 1)) << c;
    // Jan Meier, first record: each cell has the type of its field.
    EXPECT_EQ(ws.cell(2, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(ws.cell(2, 2).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(ws.cell(2, 3).toString(), QStringLiteral("Jan"));
    EXPECT_EQ(ws.cell(2, 5), QVariant(QDate(2016, 3, 15)));
    EXPECT_EQ(ws.cell(2, 7).typeId(), QMetaType::QString);
    // The postal code has to stay text, since as a number it would lose its leading zero and
    // become 1067.
    EXPECT_EQ(ws.cell(2, 7).toString(), QStringLiteral("01067"));
    EXPECT_EQ(ws.cell(2, 11), QVariant(false));
    EXPECT_EQ(ws.cell(2, 14).typeId(), QMetaType::Double);
    EXPECT_FALSE(ws.cell(2, 15).isValid()) << "an empty field gives an empty cell";
    EXPECT_EQ(ws.cell(6, 3).toString(), QStringLiteral("Łukasz"));
    // The last record, number 25, stands in row 26; its line break has to survive writing and
    // reading.
    EXPECT_EQ(ws.cell(26, 15).toString(), QStringLiteral("Erste Zeile\nZweite Zeile"));
}

TEST_F(ExcelExport, ValuesNeverBecomeFormulasAndNullsLeaveGapsInTheRow) {
    auto conn = platform::data::Connection::openSqlite(dir.file("f.db"), true);
    conn->execute(
        QStringLiteral("CREATE TABLE Namen (Name VARCHAR(20), Mitte VARCHAR(20), Wert VARCHAR(20))"));
    // Spreadsheet programs may take text beginning with one of these characters as a formula when
    // it is typed in, so each value has to be stored as plain text.
    const char* values[] = {"=1+2", "+49 351", "-Rest", "@SUMME(A1)", "=HYPERLINK(\"http://x\")"};
    for (const char* v : values)
        conn->execute(QStringLiteral("INSERT INTO Namen VALUES (?, NULL, ?)"),
                      {QString::fromUtf8(v), QStringLiteral("12,5")});
    const QString out = dir.file("f.xlsx");
    // The key is in lower case while the column is called Mitte, so the lookup ignores case. Wert
    // is not in the list and keeps its own name as heading.
    exportNames(*conn, TranslationList::fromText(QStringLiteral("mitte=\n")), out);
    const sheet::Workbook book = sheet::Workbook::open(out);
    const sheet::Worksheet& ws = book.worksheet(1);
    EXPECT_EQ(ws.cell(1, 2).isValid(), false) << "an empty translation gives an empty heading cell";
    EXPECT_EQ(ws.cell(1, 3).toString(), QStringLiteral("Wert"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ws.cell(i + 2, 1).toString(), QString::fromUtf8(values[i]));
        // The NULL in the middle must leave column 2 empty without moving the third value to the
        // left.
        EXPECT_FALSE(ws.cell(i + 2, 2).isValid());
        // The type of the field decides, not the look of the value: this text would read as a
        // number in the German locale.
        EXPECT_EQ(ws.cell(i + 2, 3), QVariant(QStringLiteral("12,5"))) << "a text field stays text";
    }
    // The sheet XML holds no formula element at all.
    QFile raw(out);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("<f>"));
}

TEST_F(ExcelExport, AnEmptyTableGivesTheHeadingRowOnly) {
    // Passing true creates a new database with the table in place but without records. That is a
    // valid export with a count of 0, not an error.
    auto db = host::ClassDatabase::open(dir.file("leer.db"), true);
    const QString out = dir.file("leer.xlsx");
    EXPECT_EQ(exportNames(db->connection(), shippedTranslations(), out).records, 0);
    const sheet::Workbook book = sheet::Workbook::open(out);
    EXPECT_EQ(book.worksheet(1).usedRange(), (sheet::CellRange{1, 1, 1, 15}));
}

TEST_F(ExcelExport, AnExistingFileIsReplacedOnSuccessAndKeptOnFailure) {
    auto conn = platform::data::Connection::openSqlite(dir.file("g.db"), true);
    conn->execute(QStringLiteral("CREATE TABLE Namen (Name TEXT)"));
    conn->execute(QStringLiteral("INSERT INTO Namen VALUES ('neu')"));
    const QString out = dir.file("alt.xlsx");
    // The old content is deliberately no workbook, so opening the file successfully afterwards
    // proves that it was replaced as a whole.
    platform::writeFileSafely(out, "alter Inhalt");
    exportNames(*conn, {}, out);
    EXPECT_EQ(sheet::Workbook::open(out).worksheet(1).cell(2, 1).toString(), QStringLiteral("neu"));

    // A value a workbook cannot hold fails the export: the older workbook stays as it was and no
    // temporary file is left beside it.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed before the export so that no open handle stands in the way of replacing the file, and
    // because the same object is opened again below.
    f.close();
    // A cell holds at most 32767 characters, so 40000 are too many. The record with "neu" comes
    // first, which means the export fails only after it has begun.
    conn->execute(QStringLiteral("INSERT INTO Namen VALUES (?)"), {QString(40000, u'x')});
    EXPECT_THROW(exportNames(*conn, {}, out), platform::Error);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Lists the whole directory, so a leftover temporary file of any name would make the
    // comparison fail.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"alt.xlsx", "g.db"}));
}

TEST_F(ExcelExport, ReadingThroughSQLiteGivesTheCellsOfTheDatasetFields) {
    // Stored values that do not have their column's form take the way through the dataset's
    // conversions on both paths; the common ones (text, whole numbers, flags, dates) are written
    // directly on the SQLite path. Both must give the same cells, of the same types.
    auto conn = platform::data::Connection::openSqlite(dir.file("w.db"), true);
    conn->execute(
        QStringLiteral("CREATE TABLE Namen (Text VARCHAR(20), Zahl INTEGER, Komma DOUBLE, Datum DATE, "
                       "Ja BOOLEAN, Zeit TIME, Memo TEXT)"));
    // SQLite keeps a value that does not fit the declared column type, so "sieben" can sit in an
    // INTEGER column and 2.5 beside it. The rows mix fitting values with impossible ones such as
    // 30 February and 25 o'clock, as well as NULL, bytes and a long text.
    const QVariantList rows[] = {
        {"Müller", 7, 1.25, "2016-03-15", 1, "08:15:00", "_x0041_ bleibt"},
        {"", 1000000000000000LL, "keine Zahl", "2016-02-30", 0, "25:00:00", QByteArray("Bytes")},
        {42, "sieben", 3, "kein Datum", "ja", QVariant(), "Zeile 1\nZeile 2"},
        {QVariant(), 2.5, QVariant(), 20160315, 7, QVariant(), QString(5000, u'ä')},
        {"=1+1", -999999999999999LL, 1e300, "2016-03-15", -1, "12:00", "  Blanks  "},
    };
    for (const QVariantList& row : rows)
        conn->execute(QStringLiteral("INSERT INTO Namen VALUES (?, ?, ?, ?, ?, ?, ?)"), row);
    const QString fast = dir.file("schnell.xlsx");
    const QString slow = dir.file("datensatz.xlsx");
    EXPECT_EQ(exportNames(*conn, {}, fast, {}, ExportReading::Fastest).records, 5);
    EXPECT_EQ(exportNames(*conn, {}, slow, {}, ExportReading::DataSetOnly).records, 5);
    const sheet::Workbook a = sheet::Workbook::open(fast);
    const sheet::Workbook b = sheet::Workbook::open(slow);
    EXPECT_EQ(a.worksheet(1).usedRange(), (sheet::CellRange{1, 1, 6, 7}));
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 7; ++c) {
            const QVariant x = a.worksheet(1).cell(r, c);
            const QVariant y = b.worksheet(1).cell(r, c);
            // Types are compared separately because QVariant treats numbers of different types as
            // equal when their values match, which would hide a difference between the two paths.
            EXPECT_EQ(x.typeId(), y.typeId()) << sheet::cellAddress(r, c, false).toStdString();
            EXPECT_EQ(x, y) << sheet::cellAddress(r, c, false).toStdString();
        }
    // In workbook XML _x0041_ is the escape for the letter A. The writer has to escape the text
    // itself, or it would come back as "A bleibt".
    EXPECT_EQ(a.worksheet(1).cell(2, 7), QVariant(QStringLiteral("_x0041_ bleibt")));
    EXPECT_EQ(a.worksheet(1).cell(2, 4), QVariant(QDate(2016, 3, 15)));
    // This number has 16 digits, and spreadsheets keep only 15 significant ones, so it is written
    // as text to preserve every digit.
    EXPECT_EQ(a.worksheet(1).cell(3, 2), QVariant(QStringLiteral("1000000000000000")));
    EXPECT_FALSE(a.worksheet(1).cell(3, 1).isValid()) << "an empty text leaves the cell empty";

    // A text too long for a cell is refused on both paths, and no file is left.
    conn->execute(QStringLiteral("INSERT INTO Namen (Memo) VALUES (?)"), {QString(40000, u'x')});
    // Both paths aim at the same file name, so the single check after the loop covers them both.
    for (ExportReading reading : {ExportReading::Fastest, ExportReading::DataSetOnly})
        EXPECT_THROW(exportNames(*conn, {}, dir.file("zu-lang.xlsx"), {}, reading), platform::Error);
    EXPECT_FALSE(QFile::exists(dir.file("zu-lang.xlsx")));
}

TEST_F(ExcelExport, AMissingTableNamenIsAnError) {
    auto conn = platform::data::Connection::openSqlite(dir.file("h.db"), true);
    // The database is valid and has a table, just not Namen, so the error comes from the missing
    // table and no output file may appear.
    conn->execute(QStringLiteral("CREATE TABLE Andere (x TEXT)"));
    EXPECT_THROW(exportNames(*conn, {}, dir.file("h.xlsx")), platform::Error);
    EXPECT_FALSE(QFile::exists(dir.file("h.xlsx")));
}

} // namespace
