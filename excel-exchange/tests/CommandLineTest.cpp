// `tavik excel-export` and `tavik excel-import` as a script runs them.
#include "excel-exchange/tests/Printers.h"
#include "excel-exchange/tests/TavikCommand.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "testsupport/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using exceltest::CommandRun;
using exceltest::tavik;

QString fixture(const char* name) {
    return testsupport::sourcePath(QStringLiteral("excel-exchange/tests/data/") + QString::fromLatin1(name));
}

int pupilCount(const QString& db) {
    auto c = host::ClassDatabase::open(db, false);
    return c->pupils().recordCount();
}

TEST(ExcelCommandLine, ExportThenImportAutomaticallyAndByMap) {
    testsupport::TempDir dir;
    const QString db = dir.file("demo.sqlite");
    host::createDemoClass(db);
    const QString xlsx = dir.file("namen.xlsx");
    const CommandRun exported = tavik({"excel-export", "--db", db, "--out", xlsx});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.contains(QStringLiteral("25 Datensätze"))) << exported.out.toStdString();

    const CommandRun automatic = tavik({"excel-import", "--db", db, "--in", xlsx, "--auto"});
    ASSERT_EQ(automatic.code, 0) << automatic.err.toStdString();
    EXPECT_EQ(automatic.out.trimmed(), QStringLiteral("25 Datensätze angefügt."));
    EXPECT_EQ(pupilCount(db), 50);

    struct Case {
        QStringList args;
        int appended;
    };
    const Case cases[] = {
        {{"--in", fixture("schueler-libreoffice.ods"), "--sheet", "Schüler Liste", "--auto"}, 3},
        {{"--in", fixture("schueler-libreoffice.xls"), "--sheet", "schüler liste", "--map", "Nachname=Name"},
         3},
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--sheet", "Schüler Liste", "--area", "C4:C6",
          "--no-headings", "--map", "Feld1=Vorname"},
         3},
        // Records in columns: B3:F4, the first column holds the headings, the four after it are records.
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--sheet", "Schüler Liste", "--area", "$B$3:$F$4",
          "--columns", "--map", "Nachname=Name"},
         4},
    };
    int expected = 50;
    for (const Case& c : cases) {
        const CommandRun r = tavik(QStringList{"excel-import", "--db", db} + c.args);
        ASSERT_EQ(r.code, 0) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("%1 Datensätze angefügt.").arg(c.appended));
        expected += c.appended;
        EXPECT_EQ(pupilCount(db), expected);
    }
}

TEST(ExcelCommandLine, BadInputGivesAGermanMessageAndChangesNothing) {
    testsupport::TempDir dir;
    const QString db = dir.file("demo.sqlite");
    host::createDemoClass(db);
    const QString sheetData = QStringLiteral("platform/spreadsheet/tests/data/");
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--in", testsupport::sourcePath(sheetData + "bad-not-a-zip.xlsx"), "--auto"}, "keine Arbeitsmappe"},
        {{"--in", testsupport::sourcePath(sheetData + "bad-encrypted.xlsx"), "--auto"}, "Kennwort"},
        {{"--in", testsupport::sourcePath(sheetData + "bad-html.xls"), "--auto"}, "HTML"},
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--sheet", "Diagramm", "--auto"}, "Diagramm"},
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--area", "B3:", "--auto"}, "Bereich"},
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--auto", "--no-headings"}, "Überschriften"},
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--sheet", "Schüler Liste", "--map", "Nachname=Nummer"},
         "Nummer"},
        {{"--in", fixture("schueler-openpyxl.xlsx"), "--sheet", "Schüler Liste"}, "--auto"},
        {{"--in", dir.file("fehlt.xlsx"), "--auto"}, "nicht gefunden"},
    };
    for (const Case& c : cases) {
        const CommandRun r = tavik(QStringList{"excel-import", "--db", db} + c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message)))
            << c.message << " in " << r.err.toStdString();
    }
    EXPECT_EQ(pupilCount(db), 25);
}

TEST(ExcelCommandLine, CountsInTheRightNumberAndEmptyRowsAreLeftOut) {
    testsupport::TempDir dir;
    const QString db = dir.file("eins.sqlite");
    host::createDemoClass(db);
    host::ClassDatabase::open(db, false)->connection().execute(
        QStringLiteral("DELETE FROM Namen WHERE Nummer > 1"));
    const QString xlsx = dir.file("eins.xlsx");
    const CommandRun exported = tavik({"excel-export", "--db", db, "--out", xlsx});
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.startsWith(QStringLiteral("1 Datensatz mit 15 Feldern nach ")))
        << exported.out.toStdString();
    const CommandRun one = tavik({"excel-import", "--db", db, "--in", xlsx, "--auto"});
    ASSERT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_EQ(one.out.trimmed(), QStringLiteral("1 Datensatz angefügt."));

    // The table of the class workbook with the blank line after it.
    const CommandRun rows =
        tavik({"excel-import", "--db", db, "--in", fixture("klasse-libreoffice.ods"), "--sheet", "Klasse 3b",
               "--area", "B2:H7", "--map", "Nachname=Name,Vorname=Vorname"});
    ASSERT_EQ(rows.code, 0) << rows.err.toStdString();
    EXPECT_EQ(rows.out.trimmed(), QStringLiteral("3 Datensätze angefügt, 2 leere Zeilen ausgelassen."));
    EXPECT_EQ(pupilCount(db), 5);
}

TEST(ExcelCommandLine, WithoutASheetNameTheFirstVisibleSheetIsRead) {
    const QString file = fixture("klasse-libreoffice.xlsx");
    ASSERT_TRUE(platform::sheet::Workbook::open(file).sheetAt(0).isHidden());
    testsupport::TempDir dir;
    const QString db = dir.file("demo.sqlite");
    host::createDemoClass(db);
    const CommandRun r = tavik({"excel-import", "--db", db, "--in", file, "--map", "Nachname=Name"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("3 Datensätze angefügt, 1 leere Zeile ausgelassen."));
    EXPECT_EQ(pupilCount(db), 28);
}

} // namespace
