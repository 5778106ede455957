// The text export and import of a class on the PostgreSQL test server: the COPY path against the
// dataset path, byte for byte and record for record, and the all-or-nothing rule of the import.
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/core/CsvImporter.h"
#include "csv-exchange/core/ImportText.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresUri.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tavikcsv;

namespace {

class CsvOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        csvtest::useGermanLocale();
        schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Klasse 4ü \"b\""));
        host::createDemoClass(schema->uri());
        db = host::ClassDatabase::open(schema->uri(), false);
        ASSERT_EQ(db->connection().backend(), platform::data::Backend::Postgres);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    platform::data::Table& table() { return db->pupils(); }
    int storedCount() {
        return db->connection().select(QStringLiteral("SELECT count(*) FROM \"Namen\""))[0][0].toInt();
    }
    void removeImported() {
        db->connection().execute(QStringLiteral("DELETE FROM \"Namen\" WHERE \"Nummer\" > 25"));
        table().refresh();
    }

    // Reads the file's header, pairs automatically and appends; returns the number appended.
    int importText(const QString& text, TableAccess access) {
        FieldPairing pairing;
        pairing.setTableFields(table().fieldNames());
        pairing.setColumns(readHeader(text, ImportOptions{}));
        pairing.autoMatch();
        return importRecords(text, ImportOptions{}, pairing.columns(), table(), &db->connection(), {},
                             access);
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    std::unique_ptr<host::ClassDatabase> db;
};

TEST_F(CsvOnServer, CopyExportGivesTheBytesOfTheDatasetPath) {
    // Values that COPY's text format escapes, and nulls of every type.
    db->connection().execute(
        QStringLiteral("UPDATE \"Namen\" SET \"Bemerkung\" = ?, \"Name\" = ? WHERE \"Nummer\" = 2"),
        {QStringLiteral("Zeile\teins\\zwei\r\ndrei \\N"), QStringLiteral("\\N")});
    db->connection().execute(
        QStringLiteral("UPDATE \"Namen\" SET \"Geburtsdatum\" = NULL, \"Fahrschueler\" = NULL, "
                       "\"Geschwister\" = NULL, \"Ort\" = NULL WHERE \"Nummer\" = 3"));
    table().refresh();
    const struct {
        bool quote;
        bool linePerField;
        ExportCharset charset;
    } cases[] = {
        {false, false, ExportCharset::Utf8},
        {true, false, ExportCharset::Ansi},
        {false, true, ExportCharset::Dos},
    };
    for (const auto& c : cases) {
        ExportOptions options;
        options.quoteStrings = c.quote;
        options.linePerField = c.linePerField;
        options.charset = c.charset;
        exportDataSet(table(), dir.file("copy.csv"), options, {}, TableAccess::Fastest);
        exportDataSet(table(), dir.file("feld.csv"), options, {}, TableAccess::DataSetOnly);
        const QByteArray copied = csvtest::readBytes(dir.file("copy.csv"));
        EXPECT_GT(copied.count("\r\n"), 25);
        EXPECT_EQ(copied, csvtest::readBytes(dir.file("feld.csv")));
        EXPECT_TRUE(table().eof());
    }
}

TEST_F(CsvOnServer, CopyImportStoresTheRecordsOfTheDatasetPath) {
    db->connection().execute(QStringLiteral("UPDATE \"Namen\" SET \"Bemerkung\" = ? WHERE \"Nummer\" = 4"),
                             {QStringLiteral("mit\tTab, Rück\\strich und\nZeilenwechsel")});
    table().refresh();
    ExportOptions out;
    out.charset = ExportCharset::Utf8;
    const QString file = dir.file("rund.csv");
    exportDataSet(table(), file, out, {}, TableAccess::DataSetOnly);
    const QString text = readImportFile(file, false).text;
    EXPECT_EQ(importText(text, TableAccess::Fastest), 25);
    EXPECT_FALSE(db->connection().inTransaction());
    EXPECT_EQ(importText(text, TableAccess::DataSetOnly), 25);
    ASSERT_EQ(table().recordCount(), 75);
    EXPECT_EQ(csvtest::rows(table(), 26).mid(0, 25), csvtest::rows(table(), 51));
    EXPECT_EQ(csvtest::rows(table(), 26).mid(0, 25), csvtest::rows(table()).mid(0, 25));
    // Stored alike, not only shown alike.
    const auto stored = db->connection().select(
        QStringLiteral("SELECT \"PLZ\", \"Geburtsdatum\"::text, \"Fahrschueler\"::text, \"Geschwister\", "
                       "\"Bemerkung\" FROM \"Namen\" WHERE \"Nummer\" IN (4, 29, 54) ORDER BY \"Nummer\""));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_EQ(stored[2], stored[0]);

    // Streamed from the file as the commands import: the same records in the same order.
    FieldPairing pairing;
    pairing.setTableFields(table().fieldNames());
    pairing.setColumns(readHeader(text, ImportOptions{}));
    pairing.autoMatch();
    ImportTextStream stream(file, false, QLatin1Char(';'));
    EXPECT_EQ(importRecords(stream, ImportOptions{}, pairing.columns(), table(), &db->connection()), 25);
    ASSERT_EQ(table().recordCount(), 100);
    EXPECT_EQ(csvtest::rows(table(), 76), csvtest::rows(table(), 26).mid(0, 25));
}

TEST_F(CsvOnServer, ARefusedLineLeavesNothingAndNamesLineFieldAndValue) {
    const QString longName(41, QLatin1Char('x'));
    const struct {
        QByteArray file;
        QString message;
    } cases[] = {
        {QByteArray("Name;Geburtsdatum\nA;01.02.2015\nB;31.02.2015\n"),
         QStringLiteral("Zeile 3, Feld „Geburtsdatum“: „31.02.2015“ ist kein Datum.")},
        {QByteArray("Name;Vorname\nA;B\nC;D\n") + longName.toUtf8() + ";E\n",
         QStringLiteral("Zeile 4, Feld „Name“: „%1“ ist zu lang: Das Feld nimmt höchstens 40 Zeichen auf.")
             .arg(longName)},
        {QByteArray("Name;Geschwister\nA;1\nB;99999999999\n"),
         QStringLiteral("Zeile 3, Feld „Geschwister“: „99999999999“ liegt außerhalb dessen, was das Feld "
                        "aufnehmen kann.")},
    };
    for (const auto& c : cases) {
        try {
            importText(QString::fromUtf8(c.file), TableAccess::Fastest);
            ADD_FAILURE() << c.file.constData();
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_FALSE(e.detail().isEmpty());
        }
        EXPECT_FALSE(db->connection().inTransaction());
        EXPECT_EQ(storedCount(), 25);
        EXPECT_EQ(table().recordCount(), 25);
    }
    // A name of exactly 40 characters, umlauts counted as one each, fits.
    const QString fits = QString(39, QLatin1Char('x')) + QStringLiteral("ä");
    EXPECT_EQ(importText(QStringLiteral("Name\n") + fits + QLatin1Char('\n'), TableAccess::Fastest), 1);
    EXPECT_EQ(csvtest::rows(table(), 26).value(0).value(0), fits);
    removeImported();
}

TEST_F(CsvOnServer, AServerErrorInTheMiddleEndsInGermanAndAppendsNothing) {
    // A rule the import cannot know of: the server refuses the copy after the first records.
    schema->run(
        QStringLiteral("ALTER TABLE %1.\"Namen\" ADD CONSTRAINT kein_zorro CHECK (\"Name\" <> 'Zorro')")
            .arg(platform::data::Connection::quoteIdentifier(schema->name())));
    QString text = QStringLiteral("Name;Vorname\n");
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("Name%1;Vorname\n").arg(i);
    text += QStringLiteral("Zorro;Diego\n");
    try {
        importText(text, TableAccess::Fastest);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Der Import wurde abgebrochen, es wurde nichts "
                                                          "übernommen: ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("kein_zorro"))) << e.message().toStdString();
    }
    EXPECT_FALSE(db->connection().inTransaction());
    EXPECT_EQ(storedCount(), 25);
    EXPECT_EQ(table().recordCount(), 25);
    // The session takes statements again: the next import goes through.
    EXPECT_EQ(importText(QStringLiteral("Name\nNeu\n"), TableAccess::Fastest), 1);
    EXPECT_EQ(storedCount(), 26);
}

// Ends the server session `pid` from a connection of its own, once that session waits for a
// lock, as an administrator or a failing server would end it.
class SessionKiller {
public:
    SessionKiller(const QString& uri, qint64 pid)
        : m_thread([this, uri, pid] {
              auto c = platform::data::Connection::openPostgres(platform::data::PostgresUri::parse(uri));
              // Bounded, so that a failing test ends instead of waiting for ever.
              for (int i = 0; i < 6000 && !m_sawWait; ++i) {
                  m_sawWait = c->select(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ? AND "
                                                       "wait_event_type = 'Lock'"),
                                        {pid})
                                  .size() == 1;
                  if (!m_sawWait)
                      QThread::msleep(10);
              }
              m_terminated = c->select(QStringLiteral("SELECT pg_terminate_backend(?, 30000)"), {pid})
                                 .value(0)
                                 .value(0)
                                 .toBool();
          }) {}
    ~SessionKiller() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool sawWait() const { return m_sawWait; }
    bool terminated() const { return m_terminated; }

private:
    std::atomic<bool> m_sawWait{false};
    std::atomic<bool> m_terminated{false};
    std::thread m_thread;
};

TEST_F(CsvOnServer, AServerThatGoesAwayDuringTheCopyStoresNothingAndSaysSo) {
    const QList<QStringList> before = csvtest::rows(table());
    // The copy stops at a line that waits for another session's unfinished record; that is when
    // its session ends. A short file has been sent whole by then (the import waits for the
    // server's answer), a long one not (the import waits to send more).
    schema->run(QStringLiteral("CREATE UNIQUE INDEX einmal ON \"Namen\" (\"Bemerkung\") WHERE "
                               "\"Bemerkung\" = 'Sperre'"));
    const struct {
        int linesBefore;
        int linesAfter;
    } cases[] = {{2000, 10}, {2000, 400000}};
    for (const auto& c : cases) {
        auto klasse = host::ClassDatabase::open(schema->uri(), false);
        klasse->connection().execute(QStringLiteral("SET lock_timeout = 0")); // waits until it ends
        const qint64 pid = klasse->connection()
                               .select(QStringLiteral("SELECT pg_backend_pid()"))
                               .value(0)
                               .value(0)
                               .toLongLong();
        auto blocker =
            platform::data::Connection::openPostgres(platform::data::PostgresUri::parse(schema->uri()));
        blocker->beginTrans();
        blocker->execute(
            QStringLiteral("INSERT INTO \"Namen\" (\"Name\", \"Bemerkung\") VALUES ('Halt', 'Sperre')"));

        QString text = QStringLiteral("Name;Vorname;Bemerkung\n");
        for (int i = 0; i < c.linesBefore; ++i)
            text += QStringLiteral("Vorher%1;Vorname;eine Bemerkung, die die Zeile lang macht\n").arg(i);
        text += QStringLiteral("Wartend;Vorname;Sperre\n");
        for (int i = 0; i < c.linesAfter; ++i)
            text += QStringLiteral("Nachher%1;Vorname;eine Bemerkung, die die Zeile lang macht\n").arg(i);
        FieldPairing pairing;
        pairing.setTableFields(klasse->pupils().fieldNames());
        pairing.setColumns(readHeader(text, ImportOptions{}));
        pairing.autoMatch();
        {
            SessionKiller killer(schema->uri(), pid);
            try {
                importRecords(text, ImportOptions{}, pairing.columns(), klasse->pupils(),
                              &klasse->connection());
                ADD_FAILURE() << "the import went through";
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Der Import wurde nicht ausgeführt, es wurde nichts "
                                                      "gespeichert: Die Verbindung zum Schulserver ist "
                                                      "abgebrochen."))
                    << e.message().toStdString();
                EXPECT_FALSE(e.detail().isEmpty());
            }
            killer.join();
            EXPECT_TRUE(killer.sawWait());
            EXPECT_TRUE(killer.terminated());
        }
        EXPECT_TRUE(klasse->connection().connectionLost());
        EXPECT_FALSE(klasse->connection().inTransaction());
        blocker->rollbackTrans();
        klasse.reset();
        // Read afresh: the class is as it was, nothing of the file half-written.
        EXPECT_EQ(storedCount(), 25);
        auto fresh = host::ClassDatabase::open(schema->uri(), false);
        EXPECT_EQ(csvtest::rows(fresh->pupils()), before);
    }
}

} // namespace
