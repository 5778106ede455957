#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/core/CsvImporter.h"
#include "csv-exchange/core/ImportText.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace tavikcsv;

namespace {

class CsvTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        csvtest::useGermanLocale();
        db = csvtest::demoClass(dir.file("demo.sqlite"));
    }

    platform::data::Table& table() { return db->pupils(); }

    // Reads the file's header, pairs automatically and appends; returns the number appended.
    int importFile(const QString& path, const ImportOptions& options) {
        const ImportText text = readImportFile(path, options.dos);
        FieldPairing pairing;
        pairing.setTableFields(table().fieldNames());
        pairing.setColumns(readHeader(text.text, options));
        pairing.autoMatch();
        return importRecords(text.text, options, pairing.columns(), table(), &db->connection());
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
};

TEST_F(CsvTransfer, RoundTripKeepsEveryValue) {
    const QList<QStringList> before = csvtest::rows(table());
    const struct {
        ExportCharset charset;
        bool quote;
        char16_t separator;
        bool dos;
    } cases[] = {
        {ExportCharset::Utf8, false, ';', false},
        {ExportCharset::Utf8, true, ';', false},
        {ExportCharset::Utf8, false, ',', false},
        {ExportCharset::Utf8, true, '\t', false},
    };
    int expected = 25;
    for (const auto& c : cases) {
        ExportOptions out;
        out.charset = c.charset;
        out.quoteStrings = c.quote;
        out.separator = QChar(c.separator);
        const QString path = dir.file("rund.csv");
        exportDataSet(table(), path, out);
        ImportOptions in;
        in.separatorText = QString(QChar(c.separator));
        in.trimQuotes = c.quote;
        EXPECT_EQ(importFile(path, in), 25);
        const QList<QStringList> after = csvtest::rows(table(), expected + 1);
        expected += 25;
        ASSERT_EQ(after.size(), 25);
        EXPECT_EQ(after, before) << int(c.separator);
        // Remove the imported records again for the next case.
        db->connection().execute(QStringLiteral("DELETE FROM Namen WHERE Nummer > 25"));
        table().refresh();
        expected = 25;
    }
}

TEST_F(CsvTransfer, DosFilesImportWithCorrectUmlauts) {
    ExportOptions out;
    out.charset = ExportCharset::Dos;
    const QString path = dir.file("dos.csv");
    exportDataSet(table(), path, out);
    ImportOptions in;
    in.dos = true;
    EXPECT_EQ(importFile(path, in), 25);
    const QList<QStringList> after = csvtest::rows(table(), 26);
    EXPECT_EQ(after[2][0], QStringLiteral("Müller"));
    EXPECT_EQ(after[3][4], QStringLiteral("Bautzner Straße 88"));
    EXPECT_EQ(after[4][1], QStringLiteral("?ukasz")); // the export warned about this one
}

TEST_F(CsvTransfer, AFailingLineNamesLineFieldAndValueAndEarlierRecordsStay) {
    const QString path = dir.file("fehler.csv");
    csvtest::writeBytes(path, "Name;Vorname;Geburtsdatum;Geschwister\n"
                              "Neu;Anna;01.02.2016;1\n"
                              "Neu;Ben;02.02.2016;2\n"
                              "Neu;Carl;kein Datum;0\n"
                              "Neu;Dora;03.02.2016;1\n");
    try {
        importFile(path, ImportOptions{});
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Zeile 4"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Geburtsdatum")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("kein Datum")));
    }
    EXPECT_FALSE(db->connection().inTransaction());
    const QList<QStringList> after = csvtest::rows(table(), 26);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[1][1], QStringLiteral("Ben"));

    // A number field that gets letters.
    csvtest::writeBytes(path, "Name;Geschwister\nNeu;zwei\n");
    try {
        importFile(path, ImportOptions{});
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Zeile 2, Feld \"Geschwister\", Wert \"zwei\"")))
            << e.message().toStdString();
    }
    EXPECT_EQ(table().recordCount(), 27);
}

TEST_F(CsvTransfer, LinesWithMoreOrFewerFieldsAndBlankLines) {
    const QString path = dir.file("ungleich.csv");
    csvtest::writeBytes(path, "Name;Vorname;Ort;\n"
                              "Eins;Anna;Leipzig;zuviel;noch mehr\n"
                              "Zwei;Ben\n"
                              "\n"
                              "Drei\n");
    EXPECT_EQ(importFile(path, ImportOptions{}), 4);
    const QList<QStringList> after = csvtest::rows(table(), 26);
    // Name, Vorname, ..., Ort is the 7th field without Nummer.
    EXPECT_EQ(after[0][0], QStringLiteral("Eins"));
    EXPECT_EQ(after[0][6], QStringLiteral("Leipzig"));
    EXPECT_EQ(after[1][1], QStringLiteral("Ben"));
    EXPECT_EQ(after[1][6], QString());
    EXPECT_EQ(after[2][0], QString()); // the blank line is a record too
    EXPECT_EQ(after[3][0], QStringLiteral("Drei"));
}

TEST_F(CsvTransfer, FilesOfTheOldExportStillImport) {
    // Quotes chosen, but quotes inside values not doubled.
    const QString path = dir.file("alt.csv");
    csvtest::writeBytes(path,
                        "Name;Vorname;Bemerkung;\r\n\"Meier\";\"Jan\";\"Spitzname \"Jo\" oder so\";\r\n");
    ImportOptions in;
    in.trimQuotes = true;
    EXPECT_EQ(importFile(path, in), 1);
    const QList<QStringList> after = csvtest::rows(table(), 26);
    EXPECT_EQ(after[0][0], QStringLiteral("Meier"));
    EXPECT_EQ(after[0][13], QStringLiteral("Spitzname \"Jo\" oder so"));
}

TEST_F(CsvTransfer, OnlyAHeaderOrAnEmptyFileAppendsNothing) {
    const QString path = dir.file("kopf.csv");
    csvtest::writeBytes(path, "Name;Vorname;\r\n");
    EXPECT_EQ(importFile(path, ImportOptions{}), 0);
    csvtest::writeBytes(path, "");
    EXPECT_THROW(importFile(path, ImportOptions{}), platform::Error); // nothing to pair
    EXPECT_EQ(table().recordCount(), 25);
}

TEST_F(CsvTransfer, NummerIsNeverWritten) {
    FieldPairing pairing;
    QVector<ImportColumn> columns{{QStringLiteral("Nummer"), 1, QStringLiteral("Nummer")}};
    EXPECT_THROW(
        importRecords(QStringLiteral("Nummer\n99\n"), ImportOptions{}, columns, table(), &db->connection()),
        platform::Error);
    EXPECT_EQ(table().recordCount(), 25);
}

} // namespace

namespace {

// The SQLite shortcut and the dataset's fields must give the same file and the same records.
TEST_F(CsvTransfer, ReadingAndWritingStraightThroughSqliteMatchesTheDataset) {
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
        exportDataSet(table(), dir.file("schnell.csv"), options, {}, TableAccess::Fastest);
        exportDataSet(table(), dir.file("feld.csv"), options, {}, TableAccess::DataSetOnly);
        EXPECT_EQ(csvtest::readBytes(dir.file("schnell.csv")), csvtest::readBytes(dir.file("feld.csv")));
        EXPECT_TRUE(table().eof());
    }

    ExportOptions out;
    out.charset = ExportCharset::Utf8;
    const QString file = dir.file("rund.csv");
    exportDataSet(table(), file, out);
    const QString text = readImportFile(file, false).text;
    FieldPairing pairing;
    pairing.setTableFields(table().fieldNames());
    pairing.setColumns(readHeader(text, ImportOptions{}));
    pairing.autoMatch();
    EXPECT_EQ(importRecords(text, ImportOptions{}, pairing.columns(), table(), &db->connection(), {},
                            TableAccess::Fastest),
              25);
    EXPECT_EQ(importRecords(text, ImportOptions{}, pairing.columns(), table(), &db->connection(), {},
                            TableAccess::DataSetOnly),
              25);
    ASSERT_EQ(table().recordCount(), 75);
    EXPECT_EQ(csvtest::rows(table(), 26).mid(0, 25), csvtest::rows(table(), 51));
    // Stored alike, not only shown alike: PLZ stays text with its leading zero, dates ISO.
    const auto stored = db->connection().select(QStringLiteral(
        "SELECT typeof(PLZ), PLZ, Geburtsdatum, Fahrschueler FROM Namen WHERE Nummer IN (1, 26, 51)"));
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_EQ(stored[2], stored[0]);
    EXPECT_EQ(stored[0][1].toString(), QStringLiteral("01067"));
}

} // namespace
