// The text import's values checked by what they mean, and the file forms of the exchange, on a
// class file and on a class on the PostgreSQL test server, through the fast paths (SQLite's
// interface, COPY) and the dataset path alike.
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/core/CsvImporter.h"
#include "csv-exchange/core/ImportText.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace tavikcsv;
using platform::data::Backend;
using platform::data::FieldType;

namespace {

const TableAccess kAccesses[] = {TableAccess::Fastest, TableAccess::DataSetOnly};

const char* accessName(TableAccess access) {
    return access == TableAccess::Fastest ? "fast path" : "dataset";
}

class CsvOnEitherDatabase : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        csvtest::useGermanLocale();
        QString where = dir.file("klasse.sqlite");
        if (GetParam() == Backend::Postgres) {
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Klasse 4ü \"b\""));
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

    platform::data::Table& table() { return db->pupils(); }
    int storedCount() {
        return db->connection().select(QStringLiteral("SELECT count(*) FROM \"Namen\""))[0][0].toInt();
    }
    QList<QVariantList> imported(const QString& columns) {
        return db->connection().select(
            QStringLiteral("SELECT %1 FROM \"Namen\" WHERE \"Nummer\" > 25 ORDER BY \"Nummer\"")
                .arg(columns));
    }
    void removeImported() {
        db->connection().execute(QStringLiteral("DELETE FROM \"Namen\" WHERE \"Nummer\" > 25"));
        table().refresh();
    }
    // Pairs the file's headings with the fields of the same name and appends its records.
    static int importInto(platform::data::Table& target, platform::data::Connection& connection,
                          const QString& text, TableAccess access) {
        FieldPairing pairing;
        pairing.setTableFields(target.fieldNames());
        pairing.setColumns(readHeader(text, ImportOptions{}));
        pairing.autoMatch();
        return importRecords(text, ImportOptions{}, pairing.columns(), target, &connection, {}, access);
    }
    int importText(const QString& text, TableAccess access) {
        return importInto(table(), db->connection(), text, access);
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    std::unique_ptr<host::ClassDatabase> db;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

} // namespace

// The school office writes "w" and "m" (or "weiblich", "divers", ...); the report templates compare
// with "W", so every import stores the one form. Anything else is refused with line, field and
// value, and the import takes nothing of the file.
TEST_P(CsvOnEitherDatabase, GenderIsStoredInOneFormAndAnythingElseIsRefused) {
    const QString file = QStringLiteral(
        "Name;Geschlecht\nA;w\nB;M\nC;weiblich\nD;Männlich\nE;d\nF;DIVERS\nG; w \nH;\nI;maennlich\n");
    for (TableAccess access : kAccesses) {
        SCOPED_TRACE(accessName(access));
        EXPECT_EQ(importText(file, access), 9);
        QStringList got;
        for (const QVariantList& row : imported(QStringLiteral("\"Geschlecht\"")))
            got << (row.value(0).isNull() ? QStringLiteral("(leer)") : row.value(0).toString());
        EXPECT_EQ(got, (QStringList{"W", "M", "W", "M", "D", "D", "W", "(leer)", "M"}));
        removeImported();

        const struct {
            QString file;
            QString message;
        } refused[] = {
            {QStringLiteral("Name;Geschlecht\nA;w\nB;x\n"),
             QStringLiteral(
                 "Zeile 3, Feld „Geschlecht“: „x“ ist keine Angabe des Geschlechts (erlaubt sind W, "
                 "M und D, auch weiblich, männlich und divers).")},
            {QStringLiteral("Name;Geschlecht\nA;m\nB;w\nC;0123\n"),
             QStringLiteral(
                 "Zeile 4, Feld „Geschlecht“: „0123“ ist keine Angabe des Geschlechts (erlaubt sind "
                 "W, M und D, auch weiblich, männlich und divers).")},
        };
        for (const auto& c : refused) {
            try {
                importText(c.file, access);
                ADD_FAILURE() << c.file.toStdString();
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.message(), c.message);
            }
            EXPECT_EQ(storedCount(), 25) << "nothing of the file is kept";
            EXPECT_FALSE(db->connection().inTransaction());
        }
    }
}

// A class file stores what a server class stores: a text longer than its column is refused on
// SQLite too, with line, field, value and limit, so the class can move to a server.
TEST_P(CsvOnEitherDatabase, ATextLongerThanItsColumnIsRefusedAsOnAServer) {
    const QString hundred(100, u'r');
    const QString twenty = QString(19, u'ö') + QStringLiteral("😀");
    for (TableAccess access : kAccesses) {
        SCOPED_TRACE(accessName(access));
        try {
            importText(QStringLiteral("Name;Religion\nA;ev.\nB;") + hundred + QLatin1Char('\n'), access);
            ADD_FAILURE() << "stored 100 characters into Religion";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Zeile 3, Feld „Religion“: „%1…“ ist zu lang: Das Feld nimmt "
                                     "höchstens 20 Zeichen auf.")
                          .arg(hundred.left(60)));
        }
        EXPECT_EQ(storedCount(), 25);
        EXPECT_EQ(importText(QStringLiteral("Name;Religion\nA;") + twenty + QLatin1Char('\n'), access), 1);
        EXPECT_EQ(imported(QStringLiteral("\"Religion\"")), (QList<QVariantList>{{twenty}}));
        removeImported();
    }
}

// Dates, decimals and flags are written in one form on every machine (15.03.2016, 2,5, Wahr), and
// the import reads that form and ISO dates whatever the machine's locale.
TEST_P(CsvOnEitherDatabase, TheFileFormsAreTheSameOnEveryMachine) {
    platform::data::Connection& c = db->connection();
    const QString q = QStringLiteral("\"Werte\"");
    c.execute(QStringLiteral("CREATE TABLE %1 (\"Nummer\" %2, \"Tag\" %3, \"Betrag\" %4, \"Ja\" %5, "
                             "\"Zeit\" %6)")
                  .arg(c.qualifiedName(QStringLiteral("Werte")), c.columnType(FieldType::AutoInc),
                       c.columnType(FieldType::Date), c.columnType(FieldType::Float),
                       c.columnType(FieldType::Boolean), c.columnType(FieldType::DateTime)));
    c.execute(
        QStringLiteral("INSERT INTO %1 (\"Tag\", \"Betrag\", \"Ja\", \"Zeit\") VALUES (?, ?, ?, ?)").arg(q),
        {QStringLiteral("2016-03-15"), 2.5, c.storageValue(FieldType::Boolean, true),
         QStringLiteral("2016-03-15 14:30:00")});
    c.execute(QStringLiteral("INSERT INTO %1 (\"Tag\", \"Betrag\", \"Ja\") VALUES (?, ?, ?)").arg(q),
              {QStringLiteral("2000-02-29"), -1234.125, c.storageValue(FieldType::Boolean, false)});
    platform::data::Table values(c, QStringLiteral("Werte"));
    values.open();

    const QByteArray expected = "Nummer;Tag;Betrag;Ja;Zeit;\r\n1;15.03.2016;2,5;Wahr;15.03.2016 14:30:00;\r\n"
                                "2;29.02.2000;-1234,125;Falsch;;\r\n";
    QByteArray pupilsFile;
    const QLocale machines[] = {QLocale(QLocale::German, QLocale::Germany),
                                QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()};
    for (const QLocale& machine : machines) {
        QLocale::setDefault(machine);
        for (TableAccess access : kAccesses) {
            SCOPED_TRACE(machine.name().toStdString() + " " + accessName(access));
            exportDataSet(values, dir.file("werte.csv"), ExportOptions{}, {}, access);
            EXPECT_EQ(csvtest::readBytes(dir.file("werte.csv")), expected);
            ExportOptions utf8;
            utf8.charset = ExportCharset::Utf8; // every name of the class survives
            exportDataSet(table(), dir.file("klasse.csv"), utf8, {}, access);
            const QByteArray pupils = csvtest::readBytes(dir.file("klasse.csv"));
            EXPECT_TRUE(pupils.contains(";05.08.2023;")) << "Eintritt as DD.MM.YYYY";
            if (pupilsFile.isEmpty())
                pupilsFile = pupils;
            EXPECT_EQ(pupils, pupilsFile) << "the same bytes on every machine";

            // Read back on this machine: the file's own form, and ISO dates beside it.
            const QString back =
                QStringLiteral("Tag;Betrag;Ja;Zeit\n15.03.2016;2,5;Wahr;15.03.2016 14:30:00\n"
                               "2000-02-29;-1234,125;Falsch;2000-02-29 08:15:00\n");
            EXPECT_EQ(importInto(values, c, back, access), 2);
            const auto stored = c.select(
                QStringLiteral("SELECT \"Tag\", \"Betrag\" FROM %1 WHERE \"Nummer\" > 2 ORDER BY \"Nummer\"")
                    .arg(q));
            EXPECT_EQ(stored.value(0).value(0).toDate(), QDate(2016, 3, 15));
            EXPECT_EQ(stored.value(0).value(1).toDouble(), 2.5);
            EXPECT_EQ(stored.value(1).value(0).toDate(), QDate(2000, 2, 29));
            EXPECT_EQ(stored.value(1).value(1).toDouble(), -1234.125);
            c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Nummer\" > 2").arg(q));
            values.refresh();

            // The whole class comes back value for value.
            const QString text = readImportFile(dir.file("klasse.csv"), false).text;
            EXPECT_EQ(importText(text, access), 25);
            const QList<QStringList> all = csvtest::rows(table());
            ASSERT_EQ(all.size(), 50);
            for (int i = 0; i < 25; ++i)
                EXPECT_EQ(all[25 + i].join(u'|').toStdString(), all[i].join(u'|').toStdString());
            removeImported();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BeideDatenbanken, CsvOnEitherDatabase,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
