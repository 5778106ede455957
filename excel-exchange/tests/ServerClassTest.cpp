// The spreadsheet exchange of a class on the PostgreSQL test server against the same class in an
// SQLite file: the COPY export gives the cells of the SQLite export and of the dataset path, the
// COPY transfer stores the values the SQLite transfer stores, and on the server a failed row
// takes back the whole transfer with the message the SQLite transfer gives. Every schema has a
// name that needs quoting.
#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/Messages.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/TranslationList.h"
#include "excel-exchange/tests/TavikCommand.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresUri.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using namespace tavikexcelimex;
using platform::data::Backend;
using platform::data::Connection;
using platform::data::FieldType;
namespace sheet = platform::sheet;

namespace {

const QString kQuotedSchema = QStringLiteral("Klasse 4ü \"b\"");

TranslationList shippedTranslations() {
    return TranslationList::load(
        testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt")));
}

// A table "Namen" with a column of every type whose cells the export writes by a rule of its own.
struct Column {
    const char* name;
    FieldType type;
    int size;
};
const Column kTypedColumns[] = {
    {"Nummer", FieldType::AutoInc, 0},     {"Kurztext", FieldType::String, 20},
    {"Langtext", FieldType::Memo, 0},      {"Ganzzahl", FieldType::Integer, 0},
    {"Kommazahl", FieldType::Float, 0},    {"Datum", FieldType::Date, 0},
    {"Ja", FieldType::Boolean, 0},         {"Uhrzeit", FieldType::Time, 0},
    {"Zeitpunkt", FieldType::DateTime, 0}, {"Gross", FieldType::LargeInt, 0},
    {"Klein", FieldType::SmallInt, 0},
};

// Values that COPY's text format escapes or marks ("\t", "\\", line ends, the text "\N"), texts
// that look like numbers, formulas or escapes, nulls of every type, integers past what a number
// cell holds, characters beyond the Basic Multilingual Plane.
QList<QVariantList> typedRows() {
    const QDateTime noon(QDate(2016, 3, 15), QTime(14, 30));
    return {
        {"1.5", "Zeile\teins\\zwei\r\ndrei \\N", 3, 1.5, QDate(2016, 3, 15), true, QTime(8, 15), noon,
         1234567890123456789LL, 32767},
        {"01067", "=1+1", 0, -0.25, QDate(2000, 2, 29), false, QTime(23, 59, 59),
         QDateTime(QDate(2000, 1, 1), QTime(0, 0)), 42, -32768},
        {"\\N", "_x0041_ bleibt", -7, 1e300, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QVariant()},
        {QVariant(), QStringLiteral("Grüße 😀 Łukasz"), QVariant(), 0.1, QDate(1999, 12, 31), true,
         QTime(12, 0, 30), QDateTime(QDate(1999, 12, 31), QTime(23, 59)), -5, 0},
        {"Ende\\", QString(5000, u'ä'), 2147483647, 1e-7, QDate(2024, 9, 24), false, QTime(0, 0),
         QDateTime(QDate(2024, 9, 24), QTime(7, 5, 9)), 999999999999999LL, 7},
        {"", "  Leerzeichen  ", -2147483647, 3000.0, QDate(1900, 1, 1), true, QTime(6, 0),
         QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8)), -1000000000000000LL, -1},
    };
}

void createTypedNamen(Connection& c) {
    QStringList columns;
    for (const Column& column : kTypedColumns)
        columns << Connection::quoteIdentifier(QString::fromLatin1(column.name)) + u' ' +
                       c.columnType(column.type, column.size);
    c.execute(QStringLiteral("CREATE TABLE %1 (%2)")
                  .arg(c.qualifiedName(QStringLiteral("Namen")), columns.join(QStringLiteral(", "))));
}

// Appends rows through the dataset, so both databases store them by the same rules.
void appendRows(Connection& c, const QList<QVariantList>& rows) {
    platform::data::Table t(c, QStringLiteral("Namen"));
    t.open();
    for (const QVariantList& row : rows) {
        t.append();
        for (int i = 0; i < row.size(); ++i)
            t.fields(i + 1).setValue(row.at(i));
        t.post();
    }
}

// Every record of "Namen" as the dataset reads it, the key left out.
QList<QVariantList> storedValues(Connection& c) {
    platform::data::Table t(c, QStringLiteral("Namen"));
    t.open();
    QList<QVariantList> rows;
    for (t.first(); !t.eof(); t.next()) {
        QVariantList row;
        for (int i = 1; i < t.fieldCount(); ++i)
            row << t.fields(i).value();
        rows << row;
    }
    return rows;
}

// Every cell of the first sheet, with its type, row by row.
QList<QVariantList> cells(const QString& path) {
    const sheet::Workbook book = sheet::Workbook::open(path);
    const sheet::Worksheet& ws = book.worksheet(1);
    const sheet::CellRange used = ws.usedRange();
    QList<QVariantList> rows;
    for (int r = 1; r <= used.lastRow; ++r) {
        QVariantList row;
        for (int c = 1; c <= used.lastColumn; ++c)
            row << ws.cell(r, c);
        rows << row;
    }
    return rows;
}

void expectSameCells(const QList<QVariantList>& a, const QList<QVariantList>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (int r = 0; r < a.size(); ++r) {
        ASSERT_EQ(a[r].size(), b[r].size()) << "row " << r + 1;
        for (int c = 0; c < a[r].size(); ++c) {
            const std::string where = sheet::cellAddress(r + 1, c + 1, false).toStdString();
            EXPECT_EQ(a[r][c].typeId(), b[r][c].typeId()) << where;
            EXPECT_EQ(a[r][c], b[r][c]) << where;
        }
    }
}

// Pairs the headings with the fields their translations name and appends the sheet's rows.
TransferResult importAll(platform::data::Table& table, Connection& connection, const sheet::Worksheet& ws,
                         const TranslationList& translations,
                         TransferWriting writing = TransferWriting::Fastest) {
    PairingState pairing;
    pairing.setFields(PairingState::importFields(table));
    const TableArea area = recognizeArea(ws);
    pairing.setHeadings(readHeadings(&ws, area, {true, false}));
    pairing.autoMatch(translations);
    return transferRows(table, &connection, ws, area, {true, false}, pairing, {}, QLocale(), writing);
}

std::unique_ptr<Connection> openServer(const testsupport::PostgresSchema& schema) {
    return Connection::openPostgres(platform::data::PostgresUri::parse(schema.uri()));
}

class ExcelOnServer : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    testsupport::TempDir dir;
    testsupport::PostgresSchema schema{kQuotedSchema};
};

TEST_F(ExcelOnServer, TheExportGivesTheCellsOfTheSqliteExportAndOfTheDatasetPath) {
    auto file = Connection::openSqlite(dir.file("typen.sqlite"), true);
    auto server = openServer(schema);
    for (Connection* c : {file.get(), server.get()}) {
        createTypedNamen(*c);
        appendRows(*c, typedRows());
    }
    EXPECT_EQ(exportNames(*file, {}, dir.file("datei.xlsx")).records, 6);
    EXPECT_EQ(exportNames(*server, {}, dir.file("copy.xlsx")).records, 6);
    EXPECT_EQ(exportNames(*server, {}, dir.file("datensatz.xlsx"), {}, ExportReading::DataSetOnly).records,
              6);
    const auto copied = cells(dir.file("copy.xlsx"));
    expectSameCells(copied, cells(dir.file("datei.xlsx")));
    expectSameCells(copied, cells(dir.file("datensatz.xlsx")));
    // What the COPY text held, as cells.
    ASSERT_EQ(copied.size(), 7);
    EXPECT_EQ(copied[1][2], QVariant(QStringLiteral("Zeile\teins\\zwei\r\ndrei \\N")));
    EXPECT_EQ(copied[3][1], QVariant(QStringLiteral("\\N"))) << "the text \\N is no null";
    EXPECT_FALSE(copied[4][1].isValid()) << "a null text gives an empty cell";
    EXPECT_FALSE(copied[6][1].isValid()) << "an empty text gives an empty cell";
    EXPECT_EQ(copied[3][2], QVariant(QStringLiteral("_x0041_ bleibt")));
    EXPECT_EQ(copied[4][2], QVariant(QStringLiteral("Grüße 😀 Łukasz")));
    EXPECT_EQ(copied[1][5], QVariant(QDate(2016, 3, 15)));
    EXPECT_EQ(copied[1][6], QVariant(true));
    EXPECT_EQ(copied[1][7], QVariant(QTime(8, 15)));
    EXPECT_EQ(copied[1][8], QVariant(QDateTime(QDate(2016, 3, 15), QTime(14, 30))));
    EXPECT_EQ(copied[1][9], QVariant(QStringLiteral("1234567890123456789")));
    EXPECT_EQ(copied[5][9], QVariant(999999999999999.0));
    EXPECT_EQ(copied[3][4], QVariant(1e300));
    EXPECT_FALSE(copied[3][5].isValid()) << "a null date gives an empty cell";

    // A text too long for a cell stops the export in the middle of the copy: no file is left,
    // and the session takes the next statement.
    appendRows(*server, {{"zu lang", QString(40000, u'x')}});
    appendRows(*server, typedRows());
    EXPECT_THROW(exportNames(*server, {}, dir.file("zu-lang.xlsx")), platform::Error);
    EXPECT_FALSE(QFile::exists(dir.file("zu-lang.xlsx")));
    server->execute(QStringLiteral("DELETE FROM \"Namen\" WHERE \"Kurztext\" = ?"),
                    {QStringLiteral("zu lang")});
    EXPECT_EQ(exportNames(*server, {}, dir.file("wieder.xlsx")).records, 12);
}

TEST_F(ExcelOnServer, TheDemoClassExportsAsFromItsFileAndComesBackValueForValue) {
    host::createDemoClass(dir.file("demo.sqlite"));
    host::createDemoClass(schema.uri());
    auto file = host::ClassDatabase::open(dir.file("demo.sqlite"), false);
    auto server = host::ClassDatabase::open(schema.uri(), false);
    ASSERT_EQ(server->connection().backend(), Backend::Postgres);
    const TranslationList translations = shippedTranslations();
    int calls = 0;
    const ExportResult written =
        exportNames(server->connection(), translations, dir.file("server.xlsx"), [&](int done, int total) {
            ++calls;
            EXPECT_LE(done, total);
        });
    EXPECT_EQ(written.records, 25);
    EXPECT_EQ(written.fields, 15);
    EXPECT_EQ(calls, 25);
    exportNames(file->connection(), translations, dir.file("datei.xlsx"));
    expectSameCells(cells(dir.file("server.xlsx")), cells(dir.file("datei.xlsx")));

    // The server's export imported into the server class and into the class file stores the
    // same values in both, and those of the 25 pupils it came from.
    const sheet::Workbook book = sheet::Workbook::open(dir.file("server.xlsx"));
    for (auto* db : {server.get(), file.get()}) {
        const TransferResult r = importAll(db->pupils(), db->connection(), book.worksheet(1), translations);
        EXPECT_FALSE(r.stopped) << r.message.toStdString();
        EXPECT_EQ(r.appended, 25);
        EXPECT_EQ(db->pupils().recordCount(), 50) << "the table shows the new records";
        EXPECT_FALSE(db->connection().inTransaction());
    }
    const auto onServer = storedValues(server->connection());
    EXPECT_EQ(onServer, storedValues(file->connection()));
    ASSERT_EQ(onServer.size(), 50);
    EXPECT_EQ(onServer.mid(25), onServer.mid(0, 25));
}

TEST_F(ExcelOnServer, EveryRecordSinkStoresTheValuesOfTheClassTheSheetCameFrom) {
    // The typed rows exported from a class file, then appended through each record sink: in a
    // file straight through SQLite and through the dataset's fields, on the server through COPY
    // and through the dataset's fields, and into a dataset outside any database.
    auto source = Connection::openSqlite(dir.file("quelle.sqlite"), true);
    createTypedNamen(*source);
    appendRows(*source, typedRows());
    exportNames(*source, {}, dir.file("typen.xlsx"));
    const sheet::Workbook book = sheet::Workbook::open(dir.file("typen.xlsx"));
    const auto expected = storedValues(*source);
    ASSERT_EQ(expected.size(), 6);

    testsupport::PostgresSchema second(kQuotedSchema);
    struct Target {
        const char* sink;
        std::unique_ptr<Connection> connection;
        TransferWriting writing;
    };
    Target targets[] = {
        {"SQLite", Connection::openSqlite(dir.file("schnell.sqlite"), true), TransferWriting::Fastest},
        {"dataset in a file", Connection::openSqlite(dir.file("felder.sqlite"), true),
         TransferWriting::DataSetOnly},
        {"COPY", openServer(schema), TransferWriting::Fastest},
        {"dataset on the server", openServer(second), TransferWriting::DataSetOnly}};
    for (Target& target : targets) {
        SCOPED_TRACE(target.sink);
        Connection& c = *target.connection;
        createTypedNamen(c);
        platform::data::Table table(c, QStringLiteral("Namen"));
        table.open();
        const TransferResult r = importAll(table, c, book.worksheet(1), {}, target.writing);
        EXPECT_FALSE(r.stopped) << r.message.toStdString();
        EXPECT_EQ(r.appended, 6);
        EXPECT_EQ(table.recordCount(), 6);
        EXPECT_FALSE(c.inTransaction());
        EXPECT_EQ(storedValues(c), expected);
    }
    // Stored alike on the server, not only read alike.
    const QString select = QStringLiteral(
        "SELECT \"Kurztext\", \"Langtext\", \"Ganzzahl\", \"Kommazahl\", \"Datum\"::text, \"Ja\"::text, "
        "\"Uhrzeit\"::text, \"Zeitpunkt\"::text, \"Gross\", \"Klein\" FROM \"Namen\" ORDER BY \"Nummer\"");
    EXPECT_EQ(targets[2].connection->select(select), targets[3].connection->select(select));

    // A dataset outside any database with the fields of the class.
    platform::data::Table fields(*source, QStringLiteral("Namen"));
    fields.open();
    platform::data::ClientDataSet memory;
    memory.setFieldDefinitions(fields.fieldDefs());
    memory.createDataSet();
    PairingState pairing;
    pairing.setFields(PairingState::importFields(memory));
    const TableArea area = recognizeArea(book.worksheet(1));
    pairing.setHeadings(readHeadings(&book.worksheet(1), area, {true, false}));
    pairing.autoMatch({});
    const TransferResult r = transferRows(memory, nullptr, book.worksheet(1), area, {true, false}, pairing);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 6);
    QList<QVariantList> held;
    for (memory.first(); !memory.eof(); memory.next()) {
        QVariantList row;
        for (int i = 1; i < memory.fieldCount(); ++i)
            row << memory.fields(i).value();
        held << row;
    }
    EXPECT_EQ(held, expected);
}

// A sheet of `rows` pupils after the heading row; row `bad` (a sheet row) holds `badValue` in
// column `badColumn` (1 Nachname, 2 Geburtsdatum, 3 Anzahl Geschwister, 4 Bemerkung).
sheet::Workbook pupilSheet(int rows, int bad = 0, int badColumn = 0, const QVariant& badValue = {}) {
    sheet::Workbook book = sheet::Workbook::create();
    sheet::Worksheet& ws = book.worksheet(1);
    const QStringList headings{"Nachname", "Geburtsdatum", "Anzahl Geschwister", "Bemerkung"};
    for (int c = 0; c < headings.size(); ++c)
        ws.setCell(1, c + 1, headings[c]);
    // Remarks long enough that COPY has sent blocks of rows to the server before the bad row.
    const QString remark(120, u'ö');
    for (int r = 2; r <= rows + 1; ++r) {
        ws.setCell(r, 1, QStringLiteral("Kind %1").arg(r));
        ws.setCell(r, 2, QDate(2015, 1, 1).addDays(r % 700));
        ws.setCell(r, 3, double(r % 4));
        ws.setCell(r, 4, remark);
    }
    if (bad > 0)
        ws.setCell(bad, badColumn, badValue);
    return book;
}

class ExcelTransferOnEitherDatabase : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QString where = dir.file("klasse.sqlite");
        if (GetParam() == Backend::Postgres) {
            schema = std::make_unique<testsupport::PostgresSchema>(kQuotedSchema);
            where = schema->uri();
        }
        host::createDemoClass(where);
        db = host::ClassDatabase::open(where, false);
        ASSERT_EQ(db->connection().backend(), GetParam());
    }
    void TearDown() override {
        db.reset();
        QLocale::setDefault(QLocale::c());
    }
    int storedCount() {
        return db->connection().select(QStringLiteral("SELECT count(*) FROM \"Namen\""))[0][0].toInt();
    }
    TransferResult transfer(const sheet::Workbook& book, TransferWriting writing = TransferWriting::Fastest) {
        return importAll(db->pupils(), db->connection(), book.worksheet(1), shippedTranslations(), writing);
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    std::unique_ptr<host::ClassDatabase> db;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

TEST_P(ExcelTransferOnEitherDatabase, ABadValueInTheMiddleGivesTheSameMessageAndOnTheServerTakesBackAll) {
    const bool server = GetParam() == Backend::Postgres;
    const struct {
        int column;
        QVariant value;
        QString message;
    } cases[] = {
        {2, QStringLiteral("31.02.2015"),
         QStringLiteral(
             "Der Import wurde in Zeile 1502 angehalten: Die Zelle B1502 unter der Überschrift "
             "\"Geburtsdatum\" gehört zum Feld \"Geburtsdatum\", das den Wert \"31.02.2015\" nicht "
             "aufnehmen kann.\r\n"
             "'31.02.2015' ist kein gültiges Datum")},
        {3, QStringLiteral("zwei"),
         QStringLiteral(
             "Der Import wurde in Zeile 1502 angehalten: Die Zelle C1502 unter der Überschrift \"Anzahl "
             "Geschwister\" gehört zum Feld \"Geschwister\", das den Wert \"zwei\" nicht aufnehmen "
             "kann.\r\n"
             "'zwei' ist kein gültiger Integerwert")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        const int before = storedCount();
        const TransferResult r = transfer(pupilSheet(3000, 1502, c.column, c.value));
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(r.failedAt, 1502);
        EXPECT_EQ(r.rolledBack, server);
        EXPECT_FALSE(db->connection().inTransaction());
        if (server) {
            EXPECT_EQ(r.message, c.message + QStringLiteral("\r\nEs wurde kein Datensatz übernommen."));
            EXPECT_EQ(r.appended, 0);
            EXPECT_EQ(storedCount(), before) << "not one of the 1,500 rows before stays";
            EXPECT_EQ(transferSummary(r, false),
                      QStringLiteral("Kein Datensatz angefügt: Der Import wurde in Zeile 1502 angehalten und "
                                     "ganz zurückgenommen."));
        } else {
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(r.appended, 1500);
            EXPECT_EQ(storedCount(), before + 1500) << "in a file the rows before stay";
        }
        EXPECT_EQ(db->pupils().recordCount(), storedCount());
    }
    // The session takes the next transfer.
    const int before = storedCount();
    const TransferResult good = transfer(pupilSheet(2));
    EXPECT_FALSE(good.stopped) << good.message.toStdString();
    EXPECT_EQ(storedCount(), before + 2);
}

// The school office writes the gender as it likes ("w", "männlich", "divers"); every path stores
// it as "W", "M" or "D", which the report templates compare with. Anything else, and a text longer
// than its column (which SQLite alone would store), stops the transfer at its cell.
TEST_P(ExcelTransferOnEitherDatabase, GenderIsStoredInOneFormAndBadValuesAreNamedByCellFieldAndValue) {
    const bool server = GetParam() == Backend::Postgres;
    const QStringList written{"w", "M", "weiblich", "Männlich", "d", "DIVERS", " w ", "", "Maennlich"};
    const QStringList stored{"W", "M", "W", "M", "D", "D", "W", "", "M"};
    auto sheetWith = [](const QStringList& genders, const QStringList& religions = {}) {
        sheet::Workbook book = sheet::Workbook::create();
        sheet::Worksheet& ws = book.worksheet(1);
        ws.setCell(1, 1, QStringLiteral("Nachname"));
        ws.setCell(1, 2, QStringLiteral("Geschlecht"));
        ws.setCell(1, 3, QStringLiteral("Konfession"));
        for (int i = 0; i < genders.size(); ++i) {
            ws.setCell(i + 2, 1, QStringLiteral("Kind %1").arg(i));
            if (!genders[i].isEmpty())
                ws.setCell(i + 2, 2, genders[i]);
            ws.setCell(i + 2, 3, religions.value(i, QStringLiteral("ev.")));
        }
        return book;
    };
    for (TransferWriting writing : {TransferWriting::Fastest, TransferWriting::DataSetOnly}) {
        SCOPED_TRACE(writing == TransferWriting::Fastest ? "fast path" : "dataset");
        db->connection().execute(QStringLiteral("DELETE FROM \"Namen\""));
        db->pupils().refresh();
        const TransferResult r = transfer(sheetWith(written), writing);
        ASSERT_FALSE(r.stopped) << r.message.toStdString();
        QStringList got;
        for (const QVariantList& row : db->connection().select(
                 QStringLiteral("SELECT \"Geschlecht\" FROM \"Namen\" ORDER BY \"Nummer\"")))
            got << row.value(0).toString();
        EXPECT_EQ(got, stored);

        const struct {
            QStringList genders;
            QStringList religions;
            QStringList parts;
        } refused[] = {
            {{"w", "x"},
             {},
             {"in Zeile 3", "Die Zelle B3", "\"Geschlecht\"", "\"x\"",
              "Feld „Geschlecht“: „x“ ist keine Angabe des Geschlechts (erlaubt sind W, M und D, auch "
              "weiblich, männlich und divers)."}},
            {{"m", "0123"}, {}, {"Die Zelle B3", "„0123“ ist keine Angabe des Geschlechts"}},
            {{"w", "m"},
             {"ev.", QString(21, u'ö')},
             {"Die Zelle C3", "\"Religion\"", QString(21, u'ö'), "höchstens 20 Zeichen auf."}},
        };
        for (const auto& c : refused) {
            const int before = storedCount();
            const TransferResult bad = transfer(sheetWith(c.genders, c.religions), writing);
            EXPECT_TRUE(bad.stopped);
            EXPECT_EQ(bad.failedAt, 3);
            for (const QString& part : c.parts)
                EXPECT_TRUE(bad.message.contains(part))
                    << bad.message.toStdString() << " lacks " << part.toStdString();
            // A class file keeps the rows before (as for every bad cell), a server class none.
            EXPECT_EQ(storedCount(), before + (server ? 0 : 1));
            EXPECT_FALSE(db->connection().inTransaction());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BeideDatenbanken, ExcelTransferOnEitherDatabase,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

class ExcelTransferOnServer : public ExcelTransferOnEitherDatabase {};

TEST_P(ExcelTransferOnServer, WhatOnlyTheServerRefusesTakesBackEveryRowAndNamesTheReason) {
    schema->run(
        QStringLiteral("ALTER TABLE %1.\"Namen\" ADD CONSTRAINT kein_zorro CHECK (\"Name\" <> 'Zorro')")
            .arg(Connection::quoteIdentifier(schema->name())));
    const int before = storedCount();
    // A rule of the server's own: COPY meets it when the rows reach the table; the dataset path
    // when it stores the row.
    for (TransferWriting writing : {TransferWriting::Fastest, TransferWriting::DataSetOnly}) {
        SCOPED_TRACE(writing == TransferWriting::Fastest ? "COPY" : "dataset");
        const TransferResult r = transfer(pupilSheet(3000, 2400, 1, QStringLiteral("Zorro")), writing);
        EXPECT_TRUE(r.stopped);
        EXPECT_TRUE(r.rolledBack);
        EXPECT_EQ(r.appended, 0);
        EXPECT_TRUE(r.message.contains(QStringLiteral("kein_zorro"))) << r.message.toStdString();
        EXPECT_TRUE(r.message.endsWith(QStringLiteral("\r\nEs wurde kein Datensatz übernommen.")))
            << r.message.toStdString();
        EXPECT_FALSE(db->connection().inTransaction());
        EXPECT_EQ(storedCount(), before);
        EXPECT_EQ(db->pupils().recordCount(), before);
        if (writing == TransferWriting::Fastest) {
            EXPECT_EQ(r.failedAt, 0) << "the server refuses the copied rows as a whole";
            EXPECT_EQ(
                transferSummary(r, false),
                QStringLiteral("Kein Datensatz angefügt: Der Import wurde beim Speichern abgebrochen und "
                               "ganz zurückgenommen."));
        } else {
            EXPECT_EQ(r.failedAt, 2400);
            EXPECT_TRUE(
                r.message.startsWith(QStringLiteral("Der Import wurde in Zeile 2400 angehalten.\r\n")))
                << r.message.toStdString();
        }
    }

    // A text longer than its column is refused before it leaves, with row, heading and value.
    const QString longName(41, u'ä');
    const TransferResult tooLong = transfer(pupilSheet(10, 7, 1, longName));
    EXPECT_TRUE(tooLong.rolledBack);
    EXPECT_EQ(tooLong.failedAt, 7);
    for (const QString& part : {QStringLiteral("Zeile 7"), QStringLiteral("\"Nachname\""), longName})
        EXPECT_TRUE(tooLong.message.contains(part)) << tooLong.message.toStdString();
    EXPECT_EQ(storedCount(), before);

    // Inside a transaction of the host's own the transfer takes back only its own rows.
    db->connection().beginTrans();
    db->connection().execute(QStringLiteral("UPDATE \"Namen\" SET \"Ort\" = 'Bautzen' WHERE \"Nummer\" = 1"));
    EXPECT_TRUE(transfer(pupilSheet(10, 7, 3, QStringLiteral("drei"))).rolledBack);
    EXPECT_EQ(db->connection().transactionLevel(), 1);
    EXPECT_FALSE(transfer(pupilSheet(3)).stopped);
    db->connection().commitTrans();
    EXPECT_EQ(storedCount(), before + 3);
    EXPECT_EQ(db->connection().select(QStringLiteral("SELECT \"Ort\" FROM \"Namen\" WHERE \"Nummer\" = 1")),
              (QList<QVariantList>{{QStringLiteral("Bautzen")}}));
}

// What the user is told when a transfer stops: its message, or that of the error it throws
// (a failure before the first row).
QString stopMessage(const std::function<TransferResult()>& run) {
    try {
        const TransferResult r = run();
        EXPECT_TRUE(r.stopped);
        return r.message;
    } catch (const platform::Error& e) {
        return e.message();
    }
}

TEST_P(ExcelTransferOnServer, ALockOfSomeoneElseAndABrokenConnectionAreNamedInGerman) {
    const int before = storedCount();
    for (TransferWriting writing : {TransferWriting::Fastest, TransferWriting::DataSetOnly}) {
        SCOPED_TRACE(writing == TransferWriting::Fastest ? "COPY" : "dataset");
        // Another teacher's session holds the pupil table; the import waits the class's lock
        // time-out (5 s) and stops.
        auto other = openServer(*schema);
        other->beginTrans();
        other->execute(QStringLiteral("LOCK TABLE \"Namen\" IN ACCESS EXCLUSIVE MODE"));
        const QString locked = stopMessage([&] { return transfer(pupilSheet(20), writing); });
        other->rollbackTrans();
        EXPECT_TRUE(locked.contains(QStringLiteral("hält sie gesperrt"))) << locked.toStdString();
        for (const char* raw : {"55P03", "Sperre", "lock timeout", "PostgreSQL"})
            EXPECT_FALSE(locked.contains(QString::fromUtf8(raw))) << locked.toStdString();
        EXPECT_EQ(storedCount(), before);
        EXPECT_FALSE(db->pupils().controlsDisabled()) << "the host's views follow the table again";
    }

    // The server ends the import's session (as at a restart or a network failure).
    const QVariant pid = db->connection().select(QStringLiteral("SELECT pg_catalog.pg_backend_pid()"))[0][0];
    auto other = openServer(*schema);
    other->select(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(?::integer)"), {pid});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return other
            ->select(
                QStringLiteral("SELECT 1 FROM pg_catalog.pg_stat_activity WHERE pid OPERATOR(pg_catalog.=) "
                               "?::integer"),
                {pid})
            .isEmpty();
    }));
    const QString lost = stopMessage([&] { return transfer(pupilSheet(20)); });
    EXPECT_TRUE(lost.contains(QStringLiteral("Die Verbindung zum Schulserver ist abgebrochen")))
        << lost.toStdString();
    for (const char* raw : {"HY000", "invalid socket", "PostgreSQL", "server closed", "terminating"})
        EXPECT_FALSE(lost.contains(QString::fromUtf8(raw), Qt::CaseInsensitive)) << lost.toStdString();
    EXPECT_FALSE(db->pupils().controlsDisabled());
    EXPECT_EQ(other
                  ->select(QStringLiteral("SELECT count(*) FROM %1.\"Namen\"")
                               .arg(Connection::quoteIdentifier(schema->name())))[0][0]
                  .toInt(),
              before);
}

INSTANTIATE_TEST_SUITE_P(Schulserver, ExcelTransferOnServer, ::testing::Values(Backend::Postgres),
                         backendName);

// `tavik excel-export` and `tavik excel-import` on a class named by its server address.
using exceltest::CommandRun;
using exceltest::tavik;

TEST_F(ExcelOnServer, TheCommandsWorkOnAClassNamedByItsServerAddress) {
    const QString uri = schema.uri();
    ASSERT_EQ(tavik({"demo", "--db", uri}).code, 0);
    host::createDemoClass(dir.file("demo.sqlite"));
    const CommandRun exported = tavik({"excel-export", "--db", uri, "--out", dir.file("server.xlsx")});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.startsWith(QStringLiteral("25 Datensätze mit 15 Feldern nach ")))
        << exported.out.toStdString();
    ASSERT_EQ(tavik({"excel-export", "--db", dir.file("demo.sqlite"), "--out", dir.file("datei.xlsx")}).code,
              0);
    expectSameCells(cells(dir.file("server.xlsx")), cells(dir.file("datei.xlsx")));

    const CommandRun imported =
        tavik({"excel-import", "--db", uri, "--in", dir.file("server.xlsx"), "--auto"});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out.trimmed(), QStringLiteral("25 Datensätze angefügt."));

    pupilSheet(5, 4, 2, QStringLiteral("kein Datum")).saveAs(dir.file("fehler.xlsx"));
    const CommandRun refused =
        tavik({"excel-import", "--db", uri, "--in", dir.file("fehler.xlsx"), "--auto"});
    EXPECT_EQ(refused.code, 1);
    for (const QString& part :
         {QStringLiteral("Kein Datensatz angefügt"), QStringLiteral("Zeile 4"),
          QStringLiteral("\"kein Datum\""), QStringLiteral("Es wurde kein Datensatz übernommen.")})
        EXPECT_TRUE(refused.err.contains(part)) << refused.err.toStdString();
    auto server = host::ClassDatabase::open(uri, false);
    EXPECT_EQ(server->pupils().recordCount(), 50);
}

} // namespace
