#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/core/CsvImporter.h"
#include "csv-exchange/core/ImportText.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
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

    // Reads the file's header, pairs automatically and appends the records as the commands do,
    // streamed from the file; returns the number appended.
    int importFile(const QString& path, const ImportOptions& options,
                   TableAccess access = TableAccess::Fastest) {
        FieldPairing pairing;
        pairing.setTableFields(table().fieldNames());
        pairing.setColumns(readHeader(readHeaderText(path, options).text, options));
        pairing.autoMatch();
        ImportTextStream text(path, options.dos, importSeparator(options));
        return importRecords(text, options, pairing.columns(), table(), &db->connection(), {}, access);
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

// The demo class and records whose values would not survive a file written as they stand,
// through real files into a fresh class, compared field by field.
TEST_F(CsvTransfer, RoundTripThroughFilesIntoAFreshClassKeepsEveryValue) {
    const char* const hostile[][3] = {
        // Name, Ort, Bemerkung
        {" Anna ", "  Leipzig", "Er sagt \"ja\";\r\nzweite Zeile\tmit Tab"},
        {"\"Zitat\" am Anfang", "Halle\t", "a,b;c\td"},
        {"Müller-Lüdenscheidt", "Görlitz \r\n", "   "},
        {"\tTab", "Łódź", "\"\""},
        {"Ende\"", "Straße", " ; "},
    };
    for (const auto& h : hostile)
        db->connection().execute(
            QStringLiteral("INSERT INTO Namen (Name, Vorname, Ort, Bemerkung, Geburtsdatum) "
                           "VALUES (?, 'Test', ?, ?, '2016-02-29')"),
            {QString::fromUtf8(h[0]), QString::fromUtf8(h[1]), QString::fromUtf8(h[2])});
    table().refresh();
    const QList<QStringList> source = csvtest::rows(table());
    ASSERT_EQ(source.size(), 30);

    const struct {
        ExportCharset charset;
        bool quote;
        char16_t separator;
    } cases[] = {
        {ExportCharset::Utf8, false, ';'},  {ExportCharset::Utf8, true, ';'},
        {ExportCharset::Utf8, false, '\t'}, {ExportCharset::Ansi, false, ';'},
        {ExportCharset::Ansi, true, '\t'},  {ExportCharset::Ansi, false, ','},
    };
    int n = 0;
    for (const auto& c : cases) {
        ExportOptions out;
        out.charset = c.charset;
        out.quoteStrings = c.quote;
        out.separator = QChar(c.separator);
        const QString path = dir.file(QStringLiteral("rund%1.csv").arg(n));
        exportDataSet(table(), path, out);

        auto fresh = csvtest::emptyClass(dir.file(QStringLiteral("frisch%1.sqlite").arg(n++)));
        ImportOptions in;
        in.separatorText = QString(QChar(c.separator));
        const ImportText text = readImportFile(path, false);
        FieldPairing pairing;
        pairing.setTableFields(fresh->pupils().fieldNames());
        pairing.setColumns(readHeader(text.text, in));
        EXPECT_EQ(pairing.autoMatch(), 14);
        EXPECT_EQ(importRecords(text.text, in, pairing.columns(), fresh->pupils(), &fresh->connection()), 30);

        const QList<QStringList> imported = csvtest::rows(fresh->pupils());
        ASSERT_EQ(imported.size(), source.size());
        for (int r = 0; r < source.size(); ++r) {
            for (int f = 0; f < source[r].size(); ++f) {
                // ANSI keeps what Windows-1252 holds; the rest became "?" (the export warns).
                const QString expected =
                    c.charset == ExportCharset::Ansi
                        ? platform::codepage::fromAnsi(platform::codepage::toAnsi(source[r][f]))
                        : source[r][f];
                EXPECT_EQ(imported[r][f], expected)
                    << "record " << r + 1 << ", field " << f << ", case " << n;
            }
        }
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

TEST_F(CsvTransfer, AFailingLineAppendsNothingAndTheCorrectedFileImportsOnce) {
    const QString bad = testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/fehler-mitte.csv"));
    const QString fixed = dir.file("korrigiert.csv");
    csvtest::writeBytes(fixed, csvtest::readBytes(bad).replace("31.02.2015", "28.02.2015"));
    for (TableAccess access : {TableAccess::Fastest, TableAccess::DataSetOnly}) {
        try {
            importFile(bad, ImportOptions{}, access);
            FAIL();
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Zeile 7, Feld „Geburtsdatum“: „31.02.2015“ ist kein Datum."));
        }
        EXPECT_FALSE(db->connection().inTransaction());
        EXPECT_EQ(table().recordCount(), 25);
        EXPECT_EQ(db->connection().select(QStringLiteral("SELECT count(*) FROM Namen"))[0][0].toInt(), 25);

        EXPECT_EQ(importFile(fixed, ImportOptions{}, access), 7);
        const QList<QStringList> after = csvtest::rows(table(), 26);
        ASSERT_EQ(after.size(), 7);
        EXPECT_EQ(after[0][1], QStringLiteral("Anna"));
        EXPECT_EQ(after[5][3], QStringLiteral("28.02.2015"));
        db->connection().execute(QStringLiteral("DELETE FROM Namen WHERE Nummer > 25"));
        table().refresh();
    }
}

TEST_F(CsvTransfer, TheMessageSaysWhatIsWrongWithTheValue) {
    const struct {
        const char* column;
        const char* value;
        const char* message;
    } cases[] = {
        {"Geschwister", "zwei", "Zeile 3, Feld „Geschwister“: „zwei“ ist keine ganze Zahl."},
        {"Geschwister", "99999999999",
         "Zeile 3, Feld „Geschwister“: „99999999999“ liegt außerhalb dessen, was das Feld aufnehmen kann."},
        {"Fahrschueler", "vielleicht",
         "Zeile 3, Feld „Fahrschueler“: „vielleicht“ ist weder „Wahr“ noch „Falsch“."},
        {"Eintritt", "gestern", "Zeile 3, Feld „Eintritt“: „gestern“ ist kein Datum."},
    };
    const QString path = dir.file("wert.csv");
    for (const auto& c : cases) {
        csvtest::writeBytes(path, QByteArray("Name;") + c.column + "\nErste;\nNeu;" + c.value + "\n");
        try {
            importFile(path, ImportOptions{});
            ADD_FAILURE() << c.value;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_FALSE(e.detail().isEmpty()); // the dataset layer's own words, for the developer
        }
    }
    EXPECT_EQ(table().recordCount(), 25);
}

TEST_F(CsvTransfer, ADataSetOutsideADatabaseAlsoLosesTheRecordsOfAFailedImport) {
    platform::data::ClientDataSet copy;
    copy.loadFrom(table());
    const QString text = QString::fromUtf8(csvtest::readBytes(
        testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/fehler-mitte.csv"))));
    FieldPairing pairing;
    pairing.setTableFields(copy.fieldNames());
    pairing.setColumns(readHeader(text, ImportOptions{}));
    pairing.autoMatch();
    EXPECT_THROW(importRecords(text, ImportOptions{}, pairing.columns(), copy, nullptr), platform::Error);
    EXPECT_EQ(copy.recordCount(), 25);
    EXPECT_EQ(csvtest::rows(copy), csvtest::rows(table()));
}

TEST_F(CsvTransfer, LinesWithMoreOrFewerFieldsAndBlankLines) {
    const QString path = dir.file("ungleich.csv");
    csvtest::writeBytes(path, "Name;Vorname;Ort;\n"
                              "Eins;Anna;Leipzig;zuviel;noch mehr\n"
                              "Zwei;Ben\n"
                              "\n"
                              "Drei\n"
                              " \t \r\n");
    EXPECT_EQ(importFile(path, ImportOptions{}), 3); // blank lines are no pupils
    const QList<QStringList> after = csvtest::rows(table(), 26);
    ASSERT_EQ(after.size(), 3);
    // Name, Vorname, ..., Ort is the 7th field without Nummer.
    EXPECT_EQ(after[0][0], QStringLiteral("Eins"));
    EXPECT_EQ(after[0][6], QStringLiteral("Leipzig"));
    EXPECT_EQ(after[1][1], QStringLiteral("Ben"));
    EXPECT_EQ(after[1][6], QString());
    EXPECT_EQ(after[2][0], QStringLiteral("Drei"));
}

TEST_F(CsvTransfer, FilesAsOtherProgramsAndPeopleWriteThem) {
    const auto data = [](const char* name) {
        return testsupport::sourcePath(QStringLiteral("csv-exchange/tests/data/") + QLatin1String(name));
    };
    ImportOptions semicolon;
    ImportOptions tab;
    tab.separatorText = QStringLiteral("\t");
    const struct {
        const char* file;
        const ImportOptions& options;
        int records;
        // Name, Vorname, Ort and Bemerkung of the last record.
        const char* last[4];
    } cases[] = {
        // Blank lines (also the ones at the end) and blanks around headings and values.
        {"leerzeilen.csv", semicolon, 2, {"Bauer", "Ben", "Halle", ""}},
        // Tabs; a quoted value keeps its blanks, a ";" is an ordinary character.
        {"tabulator.txt", tab, 2, {"Bauer", "Ben; Benno", "Halle (Saale)", ""}},
        // LibreOffice Calc's "Unicode-Text": UTF-16 with byte-order mark and tabs.
        {"unicode-text.txt", tab, 3, {"Özdemir", "Ayşe", "Bautzen", "sagt \"hallo\""}},
    };
    for (const auto& c : cases) {
        const int before = table().recordCount();
        EXPECT_EQ(importFile(data(c.file), c.options), c.records) << c.file;
        const QList<QStringList> after = csvtest::rows(table(), before + 1);
        ASSERT_EQ(after.size(), c.records) << c.file;
        const QStringList& last = after.back();
        EXPECT_EQ((QStringList{last[0], last[1], last[6], last[13]}),
                  (QStringList{QString::fromUtf8(c.last[0]), QString::fromUtf8(c.last[1]),
                               QString::fromUtf8(c.last[2]), QString::fromUtf8(c.last[3])}))
            << c.file;
    }
    const QList<QStringList> all = csvtest::rows(table(), 26);
    EXPECT_EQ(all[2][13], QStringLiteral("  zwei Blanks vorn, einer hinten "));
    EXPECT_EQ(all[2][6], QStringLiteral("Leipzig"));
    EXPECT_EQ(all[4][0], QStringLiteral("Müller"));
    EXPECT_EQ(all[4][3], QStringLiteral("03.05.2016"));
    EXPECT_EQ(all[4][13], QStringLiteral("Liest gern; malt"));
    EXPECT_EQ(all[5][0], QStringLiteral("Łukasz"));
}

TEST_F(CsvTransfer, AStrayQuoteBeforeMegabytesOfOrdinaryLinesKeepsThemAll) {
    QByteArray bytes = "Name;Vorname;Bemerkung\n\"Anf\xC3\xBChrung;offen;bleibt\n";
    const QByteArray line = "Meier;Jan;" + QByteArray(100, 'x') + "\n";
    int lines = 1;
    while (bytes.size() < 2 * 1024 * 1024 + 4096) {
        bytes += line;
        ++lines;
    }
    const QString path = dir.file("streuquote.csv");
    csvtest::writeBytes(path, bytes);
    EXPECT_EQ(importFile(path, ImportOptions{}), lines);
    const QList<QStringList> after = csvtest::rows(table(), 26);
    ASSERT_EQ(after.size(), lines);
    EXPECT_EQ(after[0][0], QStringLiteral("\"Anführung"));
    EXPECT_EQ(after[0][13], QStringLiteral("bleibt"));
    EXPECT_EQ(after.back()[1], QStringLiteral("Jan"));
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

// The byte lines read straight from SQLite convert ASCII and two-byte characters with a table
// and leave every other character to the text rules: both must give the file the dataset gives,
// with the same count of characters Windows-1252 or CP850 lack.
TEST_F(CsvTransfer, CharactersBeyondLatin1GiveTheSameFileStraightFromSqlite) {
    const QStringList values{
        QStringLiteral("Zoë Müller-Lüdenscheidt"),  // Latin-1, in both code pages
        QStringLiteral("5 € \u201Eauf\u201C"),      // in Windows-1252 only, outside Latin-1
        QStringLiteral("Łukasz Ćwikła"),            // two-byte UTF-8, in neither code page
        QStringLiteral("\u0085\u009F"),             // C1 controls
        QStringLiteral("Ω→😀"),                      // three- and four-byte UTF-8
        QStringLiteral(" \"Zitat\"; und\r\nmehr "), // quote, separator, line break, blanks
        QStringLiteral("ß"),
    };
    int row = 0;
    for (table().first(); !table().eof() && row < values.size(); table().next(), ++row) {
        table().edit();
        table().fields(1).setAsString(values[row]);
        table().fields(2).setAsString(values[values.size() - 1 - row]);
        table().fields(14).setAsString(values[row] + values[row]);
        table().post();
    }
    ASSERT_EQ(row, values.size());
    for (ExportCharset charset : {ExportCharset::Ansi, ExportCharset::Dos, ExportCharset::Utf8}) {
        for (bool quote : {false, true}) {
            ExportOptions options;
            options.charset = charset;
            options.quoteStrings = quote;
            const ExportResult fast =
                exportDataSet(table(), dir.file("schnell.csv"), options, {}, TableAccess::Fastest);
            const ExportResult slow =
                exportDataSet(table(), dir.file("feld.csv"), options, {}, TableAccess::DataSetOnly);
            EXPECT_EQ(csvtest::readBytes(dir.file("schnell.csv")), csvtest::readBytes(dir.file("feld.csv")));
            EXPECT_EQ(fast.replacedCharacters, slow.replacedCharacters);
            if (charset == ExportCharset::Utf8)
                EXPECT_EQ(fast.replacedCharacters, 0);
            else
                EXPECT_GT(fast.replacedCharacters, 0);
        }
    }
}

} // namespace
