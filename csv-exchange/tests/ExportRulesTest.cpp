#include "csv-exchange/core/CsvExportRules.h"
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tavikcsv;
using platform::data::FieldType;

namespace {

struct ValueCase {
    const char* value;
    FieldType type;
    bool quote;
    char16_t separator;
    const char* expected;
};

TEST(CsvExportRules, ValuesKeepTheirLineAndOrdinaryValuesKeepTheOldLayout) {
    const ValueCase cases[] = {
        // ordinary values: exactly as before, each followed by the separator
        {"Meier", FieldType::String, false, ';', "Meier;"},
        {"", FieldType::String, false, ';', ";"},
        {"Meier", FieldType::String, true, ';', "\"Meier\";"},
        {"", FieldType::Memo, true, ';', "\"\";"},
        {"3", FieldType::Integer, true, ';', "3;"}, // numbers are never quoted
        {"15.03.2016", FieldType::Date, true, ';', "15.03.2016;"},
        {"Łukasz", FieldType::WideString, true, ';', "Łukasz;"},              // wide strings are never quoted
        {"Er sagt \"ja\"", FieldType::String, false, ';', "Er sagt \"ja\";"}, // a quote inside is harmless
        // values that would break their line are quoted, quotes inside doubled
        {"a;b", FieldType::String, false, ';', "\"a;b\";"},
        {"a;b", FieldType::WideString, true, ';', "\"a;b\";"},
        {"Zeile 1\nZeile 2", FieldType::Memo, false, ';', "\"Zeile 1\nZeile 2\";"},
        {"x\ry", FieldType::String, false, ';', "\"x\ry\";"},
        {"\"Spitzname\"", FieldType::String, false, ';', "\"\"\"Spitzname\"\"\";"},
        {"Er sagt \"ja\"", FieldType::String, true, ';', "\"Er sagt \"\"ja\"\"\";"},
        {"1,5", FieldType::Float, false, ',', "\"1,5\","},
        {"a\tb", FieldType::String, false, '\t', "\"a\tb\"\t"},
        {"a;b", FieldType::String, false, '\t', "a;b\t"},
        // blanks around a value would be trimmed by the import: quoted, so they stay
        {" Anna", FieldType::String, false, ';', "\" Anna\";"},
        {"Anna\t", FieldType::WideString, false, ';', "\"Anna\t\";"},
        {"   ", FieldType::Memo, false, ';', "\"   \";"},
        {"Anna Lena", FieldType::String, false, ';', "Anna Lena;"},
    };
    for (const ValueCase& c : cases) {
        ExportOptions options;
        options.quoteStrings = c.quote;
        options.separator = QChar(c.separator);
        QString line;
        appendValue(line, QString::fromUtf8(c.value), c.type, options);
        EXPECT_EQ(line, QString::fromUtf8(c.expected)) << c.value;
    }
}

TEST(CsvExportRules, LinePerFieldKeepsEveryValueOnItsLine) {
    QString line;
    appendFieldLine(line, upperAsciiName(QStringLiteral("Straße")), QStringLiteral("Am Anger 1"));
    appendFieldLine(line, QStringLiteral("BEMERKUNG"), QStringLiteral("Erste\nZweite"));
    EXPECT_EQ(line, QStringLiteral("@STRAßE:Am Anger 1\r\n@BEMERKUNG:\"Erste\nZweite\"\r\n"));
    EXPECT_EQ(upperAsciiName(QStringLiteral("Schüler_ä1")), QStringLiteral("SCHüLER_ä1"));
}

TEST(CsvExportRules, ExportedAndQuotedTypesFollowTheTypeCodes) {
    for (int code = 0; code <= 39; ++code) {
        const bool exported =
            (code >= 1 && code <= 11) || code == 14 || code == 16 || code == 18 || code == 24;
        EXPECT_EQ(isExportedType(FieldType(code)), exported) << code;
        EXPECT_EQ(isQuotedType(FieldType(code)), code == 1 || code == 16 || code == 18) << code;
    }
}

TEST(CsvExportRules, SeparatorCodesAndSeparatorsThatCannotWork) {
    EXPECT_EQ(separatorFromCode(59), QChar(';'));
    EXPECT_EQ(separatorFromCode(9), QChar('\t'));
    EXPECT_EQ(separatorFromCode(0x10000 + 44), QChar(','));
    EXPECT_TRUE(separatorProblem(QChar(';')).isEmpty());
    EXPECT_TRUE(separatorProblem(QChar(' ')).isEmpty());
    EXPECT_FALSE(separatorProblem(QChar('"')).isEmpty());
    EXPECT_FALSE(separatorProblem(QChar('\n')).isEmpty());
    EXPECT_FALSE(separatorProblem(QChar('\r')).isEmpty());
    EXPECT_FALSE(separatorProblem(QChar(char16_t(0xD800))).isEmpty());
}

class CsvExportFile : public ::testing::Test {
protected:
    void SetUp() override { csvtest::useGermanLocale(); }
    testsupport::TempDir dir;
};

TEST_F(CsvExportFile, EmptyTableWithDefaultsGivesOnlyTheHeader) {
    auto db = csvtest::emptyClass(dir.file("leer.sqlite"));
    const QString target = dir.file("leer.csv");
    const ExportResult result = exportDataSet(db->pupils(), target, ExportOptions{});
    EXPECT_EQ(result.records, 0);
    EXPECT_EQ(csvtest::readBytes(target),
              QByteArray("Nummer;Name;Vorname;Geschlecht;Geburtsdatum;Strasse;PLZ;Ort;Telefon;Eintritt;"
                         "Fahrschueler;Religion;Erziehungsberechtigte;Geschwister;Bemerkung;\r\n"));
}

TEST_F(CsvExportFile, DemoClassInSeparatorModeIsByteForByteTheOldLayoutForOrdinaryValues) {
    auto db = csvtest::demoClass(dir.file("demo.sqlite"));
    const QString target = dir.file("demo.csv");
    ExportOptions options;
    options.charset = ExportCharset::Utf8;
    const ExportResult result = exportDataSet(db->pupils(), target, options);
    EXPECT_EQ(result.records, 25);
    EXPECT_TRUE(db->pupils().eof()); // the host's table is left at its end
    const QList<QByteArray> lines = csvtest::readBytes(target).split('\n');
    ASSERT_GE(lines.size(), 27);
    EXPECT_EQ(lines[1],
              QByteArray("1;Meier;Jan;M;15.03.2016;Lindenstraße 4;01067;Dresden;0351 4711;05.08.2023;"
                         "Falsch;ev.;Petra Meier;1;;\r"));
    // Zoë Lange's remark holds a line break: quoted, so it stays in her record.
    EXPECT_TRUE(
        csvtest::readBytes(target).contains("Hansastraße 7;01097;Dresden;0351 343434;05.08.2023;Falsch;"
                                            "ev.;Maike Lange;0;\"Erste Zeile\nZweite Zeile\";\r\n"));
}

TEST_F(CsvExportFile, AnsiAndDosCountTheCharactersTheyCannotHold) {
    auto db = csvtest::demoClass(dir.file("demo.sqlite"));
    struct Case {
        ExportCharset charset;
        int replaced;
        QByteArray mueller;
    } cases[] = {
        {ExportCharset::Ansi, 0, QByteArray("M\xFCller")},
        {ExportCharset::Dos, 0, QByteArray("M\x81ller")},
        {ExportCharset::Utf8, 0, QByteArray("M\xC3\xBCller")},
    };
    for (const Case& c : cases) {
        ExportOptions options;
        options.charset = c.charset;
        int asked = -1;
        ExportHooks hooks;
        hooks.acceptReplacements = [&asked](int n) {
            asked = n;
            return true;
        };
        const QString target = dir.file("cp.csv");
        const ExportResult result = exportDataSet(db->pupils(), target, options, hooks);
        const QByteArray bytes = csvtest::readBytes(target);
        EXPECT_TRUE(bytes.contains(c.mueller)) << int(c.charset);
        if (c.charset == ExportCharset::Utf8) {
            EXPECT_EQ(result.replacedCharacters, 0);
            EXPECT_EQ(asked, -1);
            EXPECT_TRUE(bytes.contains("\xC5\x81ukasz"));              // Ł
            EXPECT_TRUE(bytes.contains("\xC5\x9E\xC3\xBCkr\xC3\xBC")); // Şükrü
        } else {
            // Ł, ı, Ş and ş of the demo class have no place in the 8-bit code pages.
            EXPECT_GT(result.replacedCharacters, 0);
            EXPECT_EQ(asked, result.replacedCharacters);
            EXPECT_TRUE(bytes.contains("?ukasz"));
        }
    }
}

TEST_F(CsvExportFile, RefusedReplacementsAndFailuresLeaveAnExistingFileAsItWas) {
    auto db = csvtest::demoClass(dir.file("demo.sqlite"));
    const QString target = dir.file("alt.csv");
    csvtest::writeBytes(target, "alter Inhalt");
    ExportHooks refuse;
    refuse.acceptReplacements = [](int) { return false; };
    const ExportResult result = exportDataSet(db->pupils(), target, ExportOptions{}, refuse);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(csvtest::readBytes(target), QByteArray("alter Inhalt"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left

    ExportOptions badSeparator;
    badSeparator.separator = QChar('"');
    EXPECT_THROW(exportDataSet(db->pupils(), target, badSeparator), platform::Error);
    EXPECT_EQ(csvtest::readBytes(target), QByteArray("alter Inhalt"));
}

// A device, no file: /dev/full, and on Windows a device name that every folder holds.
static QString deviceTarget(const testsupport::TempDir& dir) {
#ifdef Q_OS_WIN
    return dir.file(QStringLiteral("nul.csv"));
#else
    static_cast<void>(dir);
    return QStringLiteral("/dev/full");
#endif
}

TEST_F(CsvExportFile, TargetsThatCannotBeWrittenGiveTheReason) {
    auto db = csvtest::demoClass(dir.file("demo.sqlite"));
    csvtest::writeBytes(dir.file("datei"), "x");
    const struct {
        QString target;
        const char* reason;
    } cases[] = {
        {dir.file("fehlt/export.csv"), "nicht gefunden"},
        {dir.file("datei/export.csv"), ""}, // below a regular file: not a folder
        {deviceTarget(dir), "keine gewöhnliche Datei"},
        {dir.path(), "keine gewöhnliche Datei"},
    };
    for (const auto& c : cases) {
        try {
            exportDataSet(db->pupils(), c.target, ExportOptions{});
            ADD_FAILURE() << c.target.toStdString();
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
            EXPECT_TRUE(e.message().size() > 20) << e.message().toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("fehlt")));
    EXPECT_EQ(csvtest::readBytes(dir.file("datei")), QByteArray("x"));
}

TEST_F(CsvExportFile, OnlyExportedTypesTakePartAndWideStringsAreNotQuoted) {
    auto cn = platform::data::Connection::openSqlite(dir.file("typen.sqlite"), true);
    cn->execute(QStringLiteral(
        "CREATE TABLE T (A VARCHAR(10), B BLOB, C NVARCHAR(10), D BIGINT, E TEXT, F INTEGER)"));
    cn->execute(QStringLiteral("INSERT INTO T VALUES ('x', X'00FF', 'y', 5, 'z', 7)"));
    platform::data::Table table(*cn, QStringLiteral("T"));
    table.open();
    ExportOptions options;
    options.quoteStrings = true;
    const QString target = dir.file("typen.csv");
    exportDataSet(table, target, options);
    EXPECT_EQ(csvtest::readBytes(target), QByteArray("A;C;E;F;\r\n\"x\";y;\"z\";7;\r\n"));
}

TEST_F(CsvExportFile, LinePerFieldWritesNoHeaderAndAnEmptyLineAfterEachRecord) {
    auto cn = platform::data::Connection::openSqlite(dir.file("lpf.sqlite"), true);
    cn->execute(QStringLiteral("CREATE TABLE T (Name VARCHAR(10), Straße VARCHAR(20))"));
    cn->execute(QStringLiteral("INSERT INTO T VALUES ('Meier', 'Am Anger 1'), ('Koch', '')"));
    platform::data::Table table(*cn, QStringLiteral("T"));
    table.open();
    ExportOptions options;
    options.linePerField = true;
    options.quoteStrings = true; // no effect in this mode
    options.charset = ExportCharset::Utf8;
    const QString target = dir.file("lpf.csv");
    exportDataSet(table, target, options);
    EXPECT_EQ(csvtest::readBytes(target),
              QByteArray("@NAME:Meier\r\n@STRAßE:Am Anger 1\r\n\r\n@NAME:Koch\r\n@STRAßE:\r\n\r\n"));
}

TEST_F(CsvExportFile, TabSeparator) {
    auto cn = platform::data::Connection::openSqlite(dir.file("tab.sqlite"), true);
    cn->execute(QStringLiteral("CREATE TABLE T (A VARCHAR(10), B INTEGER)"));
    cn->execute(QStringLiteral("INSERT INTO T VALUES ('a;b', 2)"));
    platform::data::Table table(*cn, QStringLiteral("T"));
    table.open();
    ExportOptions options;
    options.separator = separatorFromCode(9);
    options.fieldNamesFirst = false;
    const QString target = dir.file("tab.csv");
    exportDataSet(table, target, options);
    EXPECT_EQ(csvtest::readBytes(target), QByteArray("a;b\t2\t\r\n"));
}

} // namespace
