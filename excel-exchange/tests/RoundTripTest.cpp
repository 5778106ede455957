// A class written by the export and read back by the import keeps every stored value: cells take
// the type of their field, and the import turns each of them back into the same value.
#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/Pairing.h"
#include "excel-exchange/core/TableArea.h"
#include "excel-exchange/core/Transfer.h"
#include "excel-exchange/core/TranslationList.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include "excel-exchange/tests/Printers.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace tavikexcelimex;
namespace sheet = platform::sheet;

namespace {

const QString kSchema = QStringLiteral(
    "CREATE TABLE Namen (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Kurztext VARCHAR(20), Langtext TEXT, "
    "Ganzzahl INTEGER, Kommazahl DOUBLE, Datum DATE, Ja BOOLEAN, Uhrzeit TIME, Zeitpunkt DATETIME, Gross "
    "BIGINT)");
const QString kColumns =
    QStringLiteral("Kurztext, Langtext, Ganzzahl, Kommazahl, Datum, Ja, Uhrzeit, Zeitpunkt, Gross");

// Pairs every heading with the field of the same name (the headings the export wrote) and appends
// the sheet's rows to `table`.
TransferResult importBack(platform::data::Table& table, platform::data::Connection& connection,
                          const sheet::Worksheet& ws, const TranslationList& translations,
                          TransferWriting writing = TransferWriting::Fastest) {
    PairingState pairing;
    pairing.setFields(PairingState::importFields(table));
    const TableArea area = recognizeArea(ws);
    pairing.setHeadings(readHeadings(&ws, area, {true, false}));
    pairing.autoMatch(translations);
    EXPECT_EQ(pairing.fields(), QStringList()) << "every field finds its heading";
    return transferRows(table, &connection, ws, area, {true, false}, pairing, {}, QLocale(), writing);
}

QJsonArray openpyxlRows(const QString& path) {
    const testsupport::HostToolResult python = testsupport::runHostTool(
        QStringLiteral(PYTHON3),
        {testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/read_with_openpyxl.py")),
         QFileInfo(path).absoluteFilePath()},
        20000);
    EXPECT_TRUE(python.finished);
    EXPECT_EQ(python.exitCode, 0) << python.err.toStdString();
    return QJsonDocument::fromJson(python.out).object()["rows"].toArray();
}

TEST(ExcelRoundTrip, EveryFieldTypeComesBackAsItWasStored) {
    // Values that a typed-in cell would change: texts that look like numbers, dates, booleans or
    // formulas, a German thousands group, a leading zero, numbers with and without a fraction,
    // times of day, date-times and an integer longer than a number cell keeps.
    struct Row {
        QVariantList values;
    };
    const Row rows[] = {
        {{"1.5", "3.000", 3, 1.5, "2016-03-15", 1, "08:15:00", "2016-03-15 14:30:00", 1234567890123456789LL}},
        {{"01067", "=1+1", 0, -0.25, "2000-02-29", 0, "23:59:59", "2000-01-01 00:00:00", 42}},
        {{"15.03.2016", "WAHR", -7, 3000.0, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}},
        {{QVariant(), "Zeile 1\nZeile 2", QVariant(), 0.1, "1999-12-31", 1, "12:00:30", "1999-12-31 23:59:00",
          -5}},
        {{"12,5", "  Leerzeichen  ", 2147483647, 1e-7, "2024-09-24", 0, "00:00:00", "2024-09-24 07:05:09",
          999999999999999LL}},
    };
    // Both ways of reading and storing the table: straight through SQLite and through the
    // dataset's fields.
    const std::pair<ExportReading, TransferWriting> paths[] = {
        {ExportReading::Fastest, TransferWriting::Fastest},
        {ExportReading::DataSetOnly, TransferWriting::DataSetOnly}};
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English)})
        for (const auto& [reading, writing] : paths) {
            SCOPED_TRACE(locale.name().toStdString() +
                         (reading == ExportReading::Fastest ? " SQLite" : " dataset"));
            QLocale::setDefault(locale);
            testsupport::TempDir dir;
            auto source = platform::data::Connection::openSqlite(dir.file("quelle.db"), true);
            source->execute(kSchema);
            for (const Row& row : rows)
                source->execute(
                    QStringLiteral("INSERT INTO Namen (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns),
                    row.values);
            const QString file = dir.file("Typen.xlsx");
            exportNames(*source, {}, file, {}, reading);

            // The cells as the workbook holds them.
            const sheet::Workbook book = sheet::Workbook::open(file);
            const sheet::Worksheet& ws = book.worksheet(1);
            EXPECT_EQ(ws.cell(2, 2), QVariant(QStringLiteral("1.5")));
            EXPECT_EQ(ws.cell(2, 3), QVariant(QStringLiteral("3.000")));
            EXPECT_EQ(ws.cell(3, 3), QVariant(QStringLiteral("=1+1")));
            EXPECT_EQ(ws.cell(2, 4), QVariant(3.0));
            EXPECT_EQ(ws.cell(2, 5), QVariant(1.5));
            EXPECT_EQ(ws.cell(2, 6), QVariant(QDate(2016, 3, 15)));
            EXPECT_EQ(ws.cell(2, 7), QVariant(true));
            EXPECT_EQ(ws.cell(2, 8), QVariant(QTime(8, 15)));
            EXPECT_EQ(ws.cell(2, 9), QVariant(QDateTime(QDate(2016, 3, 15), QTime(14, 30))));
            EXPECT_EQ(ws.cell(2, 10), QVariant(QStringLiteral("1234567890123456789")))
                << "a number cell would round an integer of 19 digits";
            EXPECT_EQ(ws.cell(6, 10), QVariant(999999999999999.0));
            EXPECT_FALSE(ws.cell(4, 6).isValid()) << "a null field gives an empty cell";

            // Another program sees texts as strings and dates as dates with their format.
            const QJsonArray read = openpyxlRows(file);
            ASSERT_EQ(read.size(), 6);
            EXPECT_EQ(read.at(1).toArray().at(1).toArray(), (QJsonArray{"s", "1.5"}));
            EXPECT_EQ(read.at(1).toArray().at(2).toArray(), (QJsonArray{"s", "3.000"}));
            EXPECT_EQ(read.at(2).toArray().at(1).toArray(), (QJsonArray{"s", "01067"}));
            EXPECT_EQ(read.at(2).toArray().at(2).toArray(), (QJsonArray{"s", "=1+1"}));
            EXPECT_EQ(read.at(1).toArray().at(4).toArray(), (QJsonArray{"n", 1.5}));
            EXPECT_EQ(read.at(1).toArray().at(5).toArray(),
                      (QJsonArray{"d", "2016-03-15T00:00:00", "DD.MM.YYYY"}));
            EXPECT_EQ(read.at(1).toArray().at(6).toArray(), (QJsonArray{"b", true}));
            EXPECT_EQ(read.at(2).toArray().at(6).toArray(), (QJsonArray{"b", false}));

            // And the import stores each value as it was.
            auto target = platform::data::Connection::openSqlite(dir.file("ziel.db"), true);
            target->execute(kSchema);
            platform::data::Table table(*target, QStringLiteral("Namen"));
            table.open();
            const TransferResult r = importBack(table, *target, ws, {}, writing);
            EXPECT_FALSE(r.stopped) << r.message.toStdString();
            EXPECT_EQ(r.appended, 5);
            const QString select = QStringLiteral("SELECT %1 FROM Namen ORDER BY Nummer").arg(kColumns);
            const auto before = source->select(select);
            const auto after = target->select(select);
            ASSERT_EQ(after.size(), before.size());
            for (qsizetype i = 0; i < before.size(); ++i)
                EXPECT_EQ(after.at(i), before.at(i)) << "row " << i + 1;
        }
}

TEST(ExcelRoundTrip, TheDemoClassComesBackFieldByField) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    testsupport::TempDir dir;
    host::createDemoClass(dir.file("demo.db"));
    auto demo = host::ClassDatabase::open(dir.file("demo.db"), false);
    const TranslationList translations = TranslationList::load(
        testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt")));
    const QString file = dir.file("Demoklasse.xlsx");
    exportNames(demo->connection(), translations, file);

    auto copy = host::ClassDatabase::open(dir.file("kopie.db"), true);
    const sheet::Workbook book = sheet::Workbook::open(file);
    const TransferResult r = importBack(copy->pupils(), copy->connection(), book.worksheet(1), translations);
    EXPECT_FALSE(r.stopped) << r.message.toStdString();
    EXPECT_EQ(r.appended, 25);
    const QString select = QStringLiteral(
        "SELECT Name, Vorname, Geschlecht, Geburtsdatum, Strasse, PLZ, Ort, Telefon, Eintritt, Fahrschueler, "
        "Religion, Erziehungsberechtigte, Geschwister, Bemerkung FROM Namen ORDER BY Nummer");
    const auto before = demo->connection().select(select);
    const auto after = copy->connection().select(select);
    ASSERT_EQ(after.size(), 25);
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(after.at(i), before.at(i)) << "pupil " << i + 1;
}

// Under a German process locale (LANG=de_DE.UTF-8, which Qt applies at start) the export wrote
// left="0,7" into every sheet, which openpyxl refuses and Excel repairs with a warning.
TEST(ExcelRoundTrip, TheExportReadsInOpenpyxlUnderAGermanProcessLocale) {
    const testsupport::ProcessLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    testsupport::TempDir dir;
    host::createDemoClass(dir.file("demo.db"));
    auto demo = host::ClassDatabase::open(dir.file("demo.db"), false);
    const QString file = dir.file("Demoklasse.xlsx");
    exportNames(demo->connection(),
                TranslationList::load(
                    testsupport::sourcePath(QStringLiteral("host/definitions/Exporttranslation.txt"))),
                file);
    const QJsonObject found = QJsonDocument::fromJson(testsupport::xmlNumbersOf(file)).object();
    EXPECT_EQ(found["commaNumbers"].toArray(), QJsonArray());
    ASSERT_EQ(found["sheets"].toArray().size(), 1);
    EXPECT_EQ(found["sheets"].toArray()[0].toObject()["left"].toDouble(), 0.7);
}

} // namespace
