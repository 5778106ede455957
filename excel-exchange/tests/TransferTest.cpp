/*
 * Builds small worksheets in memory, pairs their headings with table fields, runs transferRows
 * into a fresh SQLite database and checks both the returned result and the records then stored.
 * The usual path is cells, then headings and a PairingState, then the transfer, then a SELECT in
 * key order, so a test sees what reached the database and not only what was reported. Areas are
 * given as first row, first column, last row, last column, counted from 1; layouts as whether
 * headings are present, then whether records lie in columns. Two tests need no worksheet: they
 * check the wording of counts and error cells, and the text made from a connection's error list.
 */
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/Messages.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/ProviderErrors.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <gtest/gtest.h>

using namespace tavikexcelimex;
namespace sheet = platform::sheet;

namespace {

// googletest builds a new fixture for each test, so each one starts with an empty sheet and its
// own database file, and key numbers and record counts do not carry over from one test to the
// next.
class ExcelTransfer : public ::testing::Test {
protected:
    // The German default locale is what the expected texts and dates of the tests rest on:
    // QLocale() picks it up, so "01.02.2017" is read day first.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        db = host::ClassDatabase::open(dir.file("klasse.db"), true);
        book = sheet::Workbook::create();
    }
    // Sheets are counted from 1, as rows and columns are.
    sheet::Worksheet& ws() { return book.worksheet(1); }
    platform::data::Table& pupils() { return db->pupils(); }
    // Pairs headings with fields by name: {"Nachname", "Name"}.
    PairingState pairing(const QStringList& headings, const QList<std::pair<QString, QString>>& pairs) {
        // Works on positions counted from 0 in the heading list and in the list of importable
        // fields, looked up by name. A pair that is refused fails the test with its heading named,
        // so a misspelt name is noticed here and not as a puzzling empty field later.
        PairingState p;
        p.setFields(PairingState::importFields(pupils()));
        p.setHeadings(headings);
        for (const auto& [heading, field] : pairs)
            EXPECT_TRUE(p.pair(int(headings.indexOf(heading)), int(p.fields().indexOf(field))))
                << heading.toStdString();
        return p;
    }
    // Nummer is given out by the table in the order of appending, so index i of the result is the
    // i-th record appended. The column list goes into the SQL text as it stands, so it has to be a
    // plain list of column names.
    QList<QVariantList> rows(const QString& columns) {
        return db->connection().select(QStringLiteral("SELECT %1 FROM Namen ORDER BY Nummer").arg(columns));
    }

    // Members are destroyed in reverse order: the directory is declared first so that the database
    // inside it is closed before the directory object goes.
    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    sheet::Workbook book;
};

TEST_F(ExcelTransfer, RowsWithHeadingsSkipTheHeadingRowAndSkipUnpairedColumnsAndEmptyCells) {
    ws().setCell(1, 1, QStringLiteral("Nachname"));
    ws().setCell(1, 2, QStringLiteral("Vorname"));
    ws().setCell(1, 3, QStringLiteral("Notiz"));
    ws().setCell(1, 4, QStringLiteral("Geschwister"));
    // Rows 2 to 20 give 19 records. Odd rows get no first name, which provides the empty cells;
    // Notiz is filled in each row but left unpaired, so Bemerkung has to stay null.
    for (int r = 2; r <= 20; ++r) {
        ws().setCell(r, 1, QStringLiteral("Name%1").arg(r));
        ws().setCell(r, 3, QStringLiteral("nicht übernommen"));
        if (r % 2 == 0)
            ws().setCell(r, 2, QStringLiteral(" Vor %1 ").arg(r));
        ws().setCell(r, 4, double(r % 3));
    }
    const PairingState p =
        pairing({"Nachname", "Vorname", "Notiz", "Geschwister"},
                {{"Nachname", "Name"}, {"Vorname", "Vorname"}, {"Geschwister", "Geschwister"}});
    // Holds both numbers of the latest progress call in one: done * 100 + total. The expected 1919
    // means 19 of 19, so the total leaves out the heading row and the last call reports
    // completion.
    int lastProgress = 0;
    const TransferResult r = transferRows(pupils(), &db->connection(), ws(), {1, 1, 20, 4}, {true, false}, p,
                                          [&](int done, int total) { lastProgress = done * 100 + total; });
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 19);
    EXPECT_EQ(lastProgress, 19 * 100 + 19);
    const auto stored = rows(QStringLiteral("Name, Vorname, Bemerkung, Geschwister"));
    ASSERT_EQ(stored.size(), 19);
    EXPECT_EQ(stored.at(0).at(0).toString(), QStringLiteral("Name2"));
    EXPECT_EQ(stored.at(0).at(1).toString(), QStringLiteral(" Vor 2 ")) << "cell texts are not trimmed";
    EXPECT_TRUE(stored.at(1).at(1).isNull()) << "an empty cell leaves the field at its default";
    EXPECT_TRUE(stored.at(0).at(2).isNull());
    EXPECT_EQ(stored.at(0).at(3).toInt(), 2);
    // The transfer moves through the table while appending; afterwards the position has to be back
    // at the start and the controls enabled again, or a view bound to the table would stay frozen.
    EXPECT_EQ(pupils().recNo(), 1) << "the table ends on its first record";
    EXPECT_FALSE(pupils().controlsDisabled());
}

// With records in columns, the position in the heading list counts rows of the area: Feld1 is row
// 2 and Feld2 is row 3, and each of the columns B to D is one candidate record.
TEST_F(ExcelTransfer, RecordsInColumnsWithoutHeadings) {
    // B2:D3, one pupil per column: row 2 surnames, row 3 first names.
    ws().setCell(2, 2, QStringLiteral("Meier"));
    ws().setCell(3, 2, QStringLiteral("Jan"));
    ws().setCell(2, 3, QStringLiteral("Yılmaz"));
    ws().setCell(3, 3, QStringLiteral("Şükrü"));
    // column D is empty: it appends nothing
    const PairingState p = pairing({"Feld1", "Feld2"}, {{"Feld1", "Name"}, {"Feld2", "Vorname"}});
    const TransferResult r = transferRows(pupils(), &db->connection(), ws(), {2, 2, 3, 4}, {false, true}, p);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 2);
    EXPECT_EQ(r.leftOut, 1);
    // The second argument tells the summary that records lie in columns, so what was left out is
    // called "Spalte" and not "Zeile".
    EXPECT_EQ(transferSummary(r, true), QStringLiteral("2 Datensätze angefügt, 1 leere Spalte ausgelassen."));
    const auto stored = rows(QStringLiteral("Name, Vorname"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1).at(0).toString(), QStringLiteral("Yılmaz"));
    EXPECT_EQ(stored.at(1).at(1).toString(), QStringLiteral("Şükrü"));
}

// Whether a row makes a record and which fields it fills are separate questions: a value in an
// unpaired column is enough for a record, while blank text is not. Error cells are listed only if
// they lie in a record of the area and in a paired column.
TEST_F(ExcelTransfer, EmptyRowsAppendNothingAndErrorCellsAreNamed) {
    const QStringList headings{"Nachname", "Vorname", "Nr", "Anzahl Geschwister"};
    for (int c = 1; c <= 4; ++c)
        ws().setCell(1, c, headings.at(c - 1));
    ws().setCell(2, 1, QStringLiteral("Anna"));
    ws().setCell(2, 4, 1.0);
    // row 3 is empty
    ws().setCell(4, 3, 4.0); // a value in an unpaired column still makes a record
    // Spaces alone count as empty here, although texts that are stored keep their spaces.
    ws().setCell(5, 1, QStringLiteral("   "));
    ws().setCell(6, 1, QStringLiteral("Carla"));
    // Error values read as empty cells; the reader notes where they were.
    ws().noteErrorCell(1, 3, QStringLiteral("#NAME?")); // a heading: not part of any record
    ws().noteErrorCell(6, 4, QStringLiteral("#DIV/0!"));
    // Noted after D6 though it stands to its left: the summary below names D6 first, so error
    // cells keep the order in which they were noted.
    ws().noteErrorCell(6, 2, QStringLiteral("#NV"));
    ws().noteErrorCell(7, 5, QStringLiteral("#WERT!"));  // outside the area
    ws().noteErrorCell(2, 3, QStringLiteral("#BEZUG!")); // unpaired: it goes into no field
    // rows 7 and 8 are blank lines at the end of the area
    const PairingState p = pairing(
        headings, {{"Nachname", "Name"}, {"Vorname", "Vorname"}, {"Anzahl Geschwister", "Geschwister"}});
    const TransferResult r = transferRows(pupils(), &db->connection(), ws(), {1, 1, 8, 4}, {true, false}, p);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 3);
    // Rows 3, 5, 7 and 8: one without cells, one with spaces only, and two blank lines at the end.
    EXPECT_EQ(r.leftOut, 4);
    // Of the five cells noted, only D6 and B6 remain; C1 is a heading, C3's column is unpaired in
    // row 2 as well, and E7 lies outside the area.
    ASSERT_EQ(r.errorCells.size(), 2u);
    EXPECT_EQ(
        transferSummary(r, false),
        QStringLiteral("3 Datensätze angefügt, 4 leere Zeilen ausgelassen. Zellen mit Fehlerwerten wurden "
                       "leer übernommen: D6 (#DIV/0!), B6 (#NV)."));
    // The records come from rows 2, 4 and 6. Index 1 is row 4, whose only value is in the unpaired
    // column, so it is stored with the three selected fields null.
    const auto stored = rows(QStringLiteral("Name, Vorname, Geschwister"));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).at(0).toString(), QStringLiteral("Anna"));
    EXPECT_EQ(stored.at(0).at(2).toInt(), 1);
    for (const QVariant& v : stored.at(1))
        EXPECT_TRUE(v.isNull()) << "the row with a value in the unpaired column only";
    EXPECT_EQ(stored.at(2).at(0).toString(), QStringLiteral("Carla"));
    EXPECT_TRUE(stored.at(2).at(1).isNull());
    EXPECT_TRUE(stored.at(2).at(2).isNull()) << "an error cell is no value";

    // A typed area far past the used range costs nothing and counts its empty rows.
    const TransferResult wide =
        transferRows(pupils(), &db->connection(), ws(), {1, 1, 1048576, 16384}, {true, false}, p);
    EXPECT_EQ(wide.appended, 3);
    // The area has 1048576 rows, less one for the headings, less the three that made records.
    EXPECT_EQ(wide.leftOut, 1048575 - 3);

    // One cell at the end of the grid makes the used range the whole grid: the empty rows are
    // told from the cells that exist, not by probing every row and column.
    ws().setCell(1048576, 16384, QStringLiteral("Ende"));
    const TransferResult far =
        transferRows(pupils(), &db->connection(), ws(), {1, 1, 1048576, 16384}, {true, false}, p);
    // The new cell is in an unpaired column, yet it turns the last row into a fourth record, by
    // the same rule as row 4.
    EXPECT_EQ(far.appended, 4);
    EXPECT_EQ(far.leftOut, 1048575 - 4);
    // The pairing made for headings is used again with the sheet turned: positions 0, 1 and 3 now
    // mean rows 1, 2 and 4 of each column. No headings are declared, so row 1 holds data and
    // column A is a record too.
    const TransferResult columns =
        transferRows(pupils(), &db->connection(), ws(), {1, 1, 1048576, 16384}, {false, true}, p);
    EXPECT_EQ(columns.appended, 5); // columns A to D and XFD
    EXPECT_EQ(columns.leftOut, 16384 - 5);
}

// Zero takes the plural, only 1 takes the singular, and the number is grouped by the locale passed
// in, so 1250 becomes "1.250".
TEST(ExcelMessages, CountsAndErrorCellsInTheRightNumber) {
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        int count;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 Datensätze"}, Case{1, "1 Datensatz"}, Case{2, "2 Datensätze"},
                          Case{1250, "1.250 Datensätze"}})
        EXPECT_EQ(countText(c.count, QStringLiteral("Datensatz"), QStringLiteral("Datensätze"), german),
                  QString::fromUtf8(c.text));
    TransferResult one;
    one.appended = 1;
    one.leftOut = 1;
    // A cell error is row, column, code: {7, 2} is named B7. With a single cell the sentence
    // changes to the singular as well.
    one.errorCells.push_back({7, 2, QStringLiteral("#N/A")});
    EXPECT_EQ(
        transferSummary(one, false, german),
        QStringLiteral("1 Datensatz angefügt, 1 leere Zeile ausgelassen. Eine Zelle mit Fehlerwert wurde "
                       "leer übernommen: B7 (#N/A)."));
    // Twelve cells in column 28, which is AB (26 + 2). With a limit of 2 the text names the first
    // two and counts the other 10.
    std::vector<sheet::CellError> many;
    for (int r = 1; r <= 12; ++r)
        many.push_back({r, 28, QStringLiteral("#WERT!")});
    EXPECT_EQ(
        errorCellsText(many, 2),
        QStringLiteral("Zellen mit Fehlerwerten wurden leer übernommen: AB1 (#WERT!), AB2 (#WERT!) und 10 "
                       "weitere."));
    // Without error cells there is no sentence at all.
    EXPECT_EQ(errorCellsText({}), QString());
}

// The cells hold a date, a double and a text. They have to arrive as an ISO date, an integer 3 and
// a postal code that keeps its leading zero. No headings are declared, so row 1 is the record
// itself.
TEST_F(ExcelTransfer, NumbersAndDatesArriveInTheLocalesTextForm) {
    ws().setCell(1, 1, QDate(2016, 3, 15));
    ws().setCell(1, 2, 3.0);
    ws().setCell(1, 3, QStringLiteral("01067"));
    const PairingState p = pairing({"Feld1", "Feld2", "Feld3"},
                                   {{"Feld1", "Geburtsdatum"}, {"Feld2", "Geschwister"}, {"Feld3", "PLZ"}});
    const TransferResult r = transferRows(pupils(), &db->connection(), ws(), {1, 1, 1, 3}, {false, false}, p);
    ASSERT_FALSE(r.stopped) << r.message.toStdString();
    const auto stored = rows(QStringLiteral("Geburtsdatum, Geschwister, PLZ"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).at(0).toString(), QStringLiteral("2016-03-15"));
    EXPECT_EQ(stored.at(0).at(1).toInt(), 3);
    EXPECT_EQ(stored.at(0).at(2).toString(), QStringLiteral("01067"));
}

// Rows 2 and 3 are good, row 4 has a text in a number field, and row 5 is good again but must not
// be reached. The failing row has already had its name to fill in before the bad cell, so this
// also checks that a half-filled record is dropped.
TEST_F(ExcelTransfer, AFailedRowTellsRowHeadingFieldAndReasonAndDropsItsPartialRecord) {
    ws().setCell(1, 1, QStringLiteral("Nachname"));
    ws().setCell(1, 2, QStringLiteral("Anzahl Geschwister"));
    const char* names[] = {"Eins", "Zwei", "Drei", "Vier"};
    for (int i = 0; i < 4; ++i)
        ws().setCell(i + 2, 1, QString::fromLatin1(names[i]));
    ws().setCell(2, 2, 1.0);
    ws().setCell(3, 2, 2.0);
    ws().setCell(4, 2, QStringLiteral("zwei")); // text for a number field
    ws().setCell(5, 2, 4.0);
    // An older provider error must not be shown for this row.
    EXPECT_THROW(db->connection().execute(QStringLiteral("SELECT * FROM GibtEsNicht")), platform::Error);
    // Makes sure the older error really is in the list; otherwise the later check that the message
    // does not mention GibtEsNicht would prove nothing.
    ASSERT_FALSE(db->connection().errors().isEmpty());

    const PairingState p = pairing({"Nachname", "Anzahl Geschwister"},
                                   {{"Nachname", "Name"}, {"Anzahl Geschwister", "Geschwister"}});
    const TransferResult r = transferRows(pupils(), &db->connection(), ws(), {1, 1, 5, 2}, {true, false}, p);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.appended, 2);
    // The sheet's row number, not the record's: row 4 is the third record of the area.
    EXPECT_EQ(r.failedAt, 4);
    EXPECT_EQ(transferSummary(r, false),
              QStringLiteral("2 Datensätze angefügt, dann in Zeile 4 angehalten."));
    for (const char* part : {"Zeile 4", "\"Anzahl Geschwister\"", "\"Geschwister\"", "zwei"})
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(part))) << part << " in " << r.message.toStdString();
    EXPECT_FALSE(r.message.contains(QStringLiteral("GibtEsNicht"))) << r.message.toStdString();
    // Earlier rows stay, the half-filled "Drei" is not stored by the table's next move.
    pupils().first();
    // Moving to another record is when a dataset stores a pending edit, so moving back and forth
    // would bring a leftover "Drei" to light before the rows are counted.
    pupils().next();
    pupils().first();
    const auto stored = rows(QStringLiteral("Name"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(1).at(0).toString(), QStringLiteral("Zwei"));
    // Asked of the table as well as by SELECT, so that the open table and the database agree on
    // the two records.
    EXPECT_EQ(pupils().recordCount(), 2);
}

// Here the conversion of the cell succeeds and the database refuses the record, so the reason has
// to come from the connection's error list. The table lives on a connection of its own, and that
// connection is the one passed to transferRows.
TEST_F(ExcelTransfer, AProviderErrorOfTheFailedRowIsShownWithSourceAndState) {
    auto conn = platform::data::Connection::openSqlite(dir.file("eigen.db"), true);
    conn->execute(QStringLiteral("CREATE TABLE Schueler (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Name "
                                 "VARCHAR(20) NOT NULL UNIQUE)"));
    platform::data::Table table(*conn, QStringLiteral("Schueler"));
    table.open();
    // Gives Doppelt1, Doppelt2, Doppelt: three distinct names. Row 4 repeats the third and breaks
    // the UNIQUE constraint.
    for (int r = 1; r <= 3; ++r)
        ws().setCell(r, 1, r == 3 ? QStringLiteral("Doppelt") : QStringLiteral("Doppelt%1").arg(r));
    ws().setCell(4, 1, QStringLiteral("Doppelt"));
    PairingState p;
    p.setFields(PairingState::importFields(table));
    p.setHeadings({"Feld1"});
    // Pairs the only heading with the first importable field. That has to be Name for the
    // duplicate to be refused, although Nummer is the first column of the table.
    p.pair(0, 0);
    const TransferResult r = transferRows(table, conn.get(), ws(), {1, 1, 4, 1}, {false, false}, p);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.appended, 3);
    EXPECT_EQ(r.failedAt, 4);
    ASSERT_FALSE(conn->errors().isEmpty());
    EXPECT_TRUE(r.message.contains(providerErrorText(conn->errors().constLast()))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("Zeile 4")));
    // The three records before the refused one stay in the file, for the connection and for the
    // open table alike.
    EXPECT_EQ(conn->select(QStringLiteral("SELECT COUNT(*) FROM Schueler")).at(0).at(0).toInt(), 3);
    EXPECT_EQ(table.recordCount(), 3);
}

// Runs the same sheet through both ways of writing and compares the results, so the fastest way
// may not differ from the dataset in defaults, nulls, conversions, key numbers or the place where
// it stops.
TEST_F(ExcelTransfer, StoringThroughSQLiteGivesTheRecordsOfTheDataset) {
    // Texts, numbers, dates and empty cells; an empty cell of a field with a column default
    // takes the default; the fourth row breaks a unique key and stops the transfer.
    ws().setCell(1, 1, QStringLiteral("Name"));
    ws().setCell(1, 2, QStringLiteral("Zahl"));
    ws().setCell(1, 3, QStringLiteral("Ort"));
    ws().setCell(1, 4, QStringLiteral("Datum"));
    ws().setCell(2, 1, QStringLiteral("Eins"));
    ws().setCell(2, 2, 3.0);
    ws().setCell(2, 4, QDate(2016, 3, 15));
    ws().setCell(3, 1, QStringLiteral("Zwei"));
    ws().setCell(3, 3, QStringLiteral("Köln"));
    ws().setCell(3, 4, QStringLiteral("01.02.2017"));
    ws().setCell(4, 1, QStringLiteral("Drei"));
    // A number as text with spaces around it, for an INTEGER field: the row has to be accepted,
    // since three records are expected before the stop.
    ws().setCell(4, 2, QStringLiteral(" 12 "));
    ws().setCell(5, 1, QStringLiteral("Eins"));
    ws().setCell(6, 1, QStringLiteral("Fünf"));
    QList<QVariantList> stored[2];
    for (TransferWriting writing : {TransferWriting::Fastest, TransferWriting::DataSetOnly}) {
        // Index 0 is the fastest way, 1 the dataset. Each has its own database file, so both begin
        // with an empty table and the Nummer values can be compared too.
        const int k = writing == TransferWriting::Fastest ? 0 : 1;
        SCOPED_TRACE(k == 0 ? "SQLite" : "dataset");
        auto conn =
            platform::data::Connection::openSqlite(dir.file(QStringLiteral("ziel%1.db").arg(k)), true);
        conn->execute(QStringLiteral(
            "CREATE TABLE T (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(20) NOT NULL UNIQUE, "
            "Zahl INTEGER, Ort VARCHAR(20) DEFAULT 'Dresden', Datum DATE)"));
        platform::data::Table table(*conn, QStringLiteral("T"));
        table.open();
        PairingState p;
        p.setFields(PairingState::importFields(table));
        p.setHeadings(readHeadings(&ws(), {1, 1, 6, 4}, {true, false}));
        // With an empty translation list a heading can only find a field by the field's own name;
        // all four do.
        p.autoMatch({});
        ASSERT_EQ(p.pairingCount(), 4);
        // The empty progress callback and the default locale are spelled out only to reach the
        // last parameter, which selects the way of writing.
        const TransferResult r =
            transferRows(table, conn.get(), ws(), {1, 1, 6, 4}, {true, false}, p, {}, QLocale(), writing);
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.appended, 3);
        // Row 5 repeats "Eins" from row 2. "Fünf" in row 6 would be valid but comes after the
        // stop.
        EXPECT_EQ(r.failedAt, 5);
        ASSERT_FALSE(conn->errors().isEmpty());
        EXPECT_TRUE(r.message.contains(providerErrorText(conn->errors().constLast())))
            << r.message.toStdString();
        EXPECT_EQ(table.recordCount(), 3) << "the table shows the stored records";
        stored[k] =
            conn->select(QStringLiteral("SELECT Nummer, Name, Zahl, Ort, Datum FROM T ORDER BY Nummer"));
    }
    // Compared as a whole first, so the single values checked below on the first result hold for
    // both ways.
    EXPECT_EQ(stored[0], stored[1]);
    ASSERT_EQ(stored[0].size(), 3);
    // C2 is empty, so Ort takes the column default "Dresden"; an empty cell is left out of the
    // record and not written as null. Zahl in the next record has no default and therefore stays
    // null.
    EXPECT_EQ(stored[0].at(0), (QVariantList{1, "Eins", 3, "Dresden", "2016-03-15"}));
    EXPECT_TRUE(stored[0].at(1).at(2).isNull()) << "an empty cell leaves its field null";
    EXPECT_EQ(stored[0].at(1).at(3), QVariant(QStringLiteral("Köln")));
    // The cell held the text "01.02.2017", read day first as 1 February.
    EXPECT_EQ(stored[0].at(1).at(4), QVariant(QStringLiteral("2017-02-01")));
}

// Tempts the import to write the key in two ways: a heading equal to the key's name, backed by a
// translation entry for it, and a heading whose text looks like a finished pair.
TEST_F(ExcelTransfer, StartingTwiceAppendsTwiceAndNummerIsNeverWritten) {
    ws().setCell(1, 1, QStringLiteral("Nummer"));
    ws().setCell(1, 2, QStringLiteral("Name->Nummer"));
    ws().setCell(1, 3, QStringLiteral("Vorname"));
    for (int r = 2; r <= 4; ++r) {
        ws().setCell(r, 1, 100.0 + r);
        ws().setCell(r, 2, 200.0 + r);
        ws().setCell(r, 3, QStringLiteral("V%1").arg(r));
    }
    PairingState p;
    p.setFields(PairingState::importFields(pupils()));
    p.setHeadings(readHeadings(&ws(), {1, 1, 4, 3}, {true, false}));
    p.autoMatch(TranslationList::fromText(QStringLiteral("Nummer=Nummer\n")));
    // A paired heading is shown with an arrow and its field, as the third is. The second contains
    // the arrow in its own text and is still unpaired, as the null Name values below confirm.
    EXPECT_EQ(p.displayTexts(), (QStringList{"Nummer", "Name->Nummer", "Vorname->Vorname"}));
    // The same pairing serves both runs, so a transfer must not use it up; nor does it look for
    // records already present.
    for (int run = 1; run <= 2; ++run) {
        const TransferResult r =
            transferRows(pupils(), &db->connection(), ws(), {1, 1, 4, 3}, {true, false}, p);
        EXPECT_FALSE(r.stopped) << r.message.toStdString();
        EXPECT_EQ(r.appended, 3);
    }
    const auto stored = rows(QStringLiteral("Nummer, Name, Vorname"));
    ASSERT_EQ(stored.size(), 6);
    for (const auto& row : stored) {
        // The sheet's numbers are 102 to 104 and 202 to 204, so a key below 100 cannot have come
        // from it.
        EXPECT_LT(row.at(0).toInt(), 100) << "Nummer comes from the table, never from the sheet";
        EXPECT_TRUE(row.at(1).isNull());
    }
    // Index 3 is the first record of the second run, again from row 2.
    EXPECT_EQ(stored.at(3).at(2).toString(), QStringLiteral("V2"));
}

// Having nothing to do is not a failure: a closed table returns a result with no records and
// without the stopped flag.
TEST_F(ExcelTransfer, AClosedTableOrNoPairingTakesNothingHarmful) {
    ws().setCell(1, 1, QStringLiteral("x"));
    PairingState p = pairing({"Feld1"}, {{"Feld1", "Name"}});
    pupils().close();
    const TransferResult closed =
        transferRows(pupils(), &db->connection(), ws(), {1, 1, 1, 1}, {false, false}, p);
    EXPECT_EQ(closed.appended, 0);
    EXPECT_FALSE(closed.stopped);
    pupils().open();
    // Counted after reopening, which shows that the call on the closed table stored nothing.
    EXPECT_EQ(pupils().recordCount(), 0);
    // An area whose end lies before its start: no rows.
    const TransferResult none =
        transferRows(pupils(), &db->connection(), ws(), {5, 1, 4, 1}, {false, false}, p);
    EXPECT_EQ(none.appended, 0);
}

// The connection collects errors over several failed statements, and the text joins them with the
// oldest first. With no errors it is empty.
TEST(ExcelProviderErrors, AllErrorsInListOrder) {
    testsupport::TempDir dir;
    auto conn = platform::data::Connection::openSqlite(dir.file("e.db"), true);
    EXPECT_EQ(allProviderErrors(*conn), QString());
    EXPECT_THROW(conn->execute(QStringLiteral("SELECT * FROM Eins")), platform::Error);
    EXPECT_THROW(conn->execute(QStringLiteral("SELECT * FROM Zwei")), platform::Error);
    const auto& e = conn->errors();
    ASSERT_EQ(e.size(), 2);
    // Each error gives its number and source, an empty line, the description and the SQL state,
    // with carriage returns as line ends. Each arg call fills the lowest placeholders still open,
    // so the number takes %1 and the three texts %2 to %4, then the second error takes %5 to %8.
    const QString expected = QStringLiteral("#%1 %2\r\r%3\r%4\r#%5 %6\r\r%7\r%8\r")
                                 .arg(e[0].number)
                                 .arg(e[0].source, e[0].description, e[0].sqlState)
                                 .arg(e[1].number)
                                 .arg(e[1].source, e[1].description, e[1].sqlState);
    EXPECT_EQ(allProviderErrors(*conn), expected);
    EXPECT_TRUE(allProviderErrors(*conn).indexOf(QStringLiteral("Eins")) <
                allProviderErrors(*conn).indexOf(QStringLiteral("Zwei")));
}

} // namespace
