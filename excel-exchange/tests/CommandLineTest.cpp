// `tavik excel-export` and `tavik excel-import` as a script runs them.
#include "excel-exchange/tests/Printers.h"
#include "excel-exchange/tests/TavikCommand.h"

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/tests/ZipTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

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

// Every record of the pupil table, every field, in key order.
QList<QVariantList> storedRecords(const QString& db) {
    auto c = host::ClassDatabase::open(db, false);
    platform::data::Table& t = c->pupils();
    QList<QVariantList> rows;
    for (t.first(); !t.eof(); t.next()) {
        QVariantList row;
        for (int i = 0; i < t.fieldCount(); ++i)
            row << t.fields(i).value();
        rows << row;
    }
    return rows;
}

// The import takes its area from the range an .xlsx sheet declares and confirms it while it
// transfers: a range that is wrong (too small, too large) or rows out of order give the class, the
// message and the exit code of the sheet without a declared range.
TEST(ExcelCommandLine, ADeclaredRangeThatLiesChangesNothing) {
    testsupport::TempDir dir;
    auto inline_ = [](const char* ref, const char* text) {
        return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    auto row = [](int r, const QByteArray& cells) {
        return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>";
    };
    const QByteArray r2 =
        row(2, inline_("B2", "Name") + inline_("C2", "Vorname") + inline_("D2", "Geschlecht"));
    const QByteArray r3 = row(3, inline_("B3", "Meier") + inline_("C3", "Jana") + inline_("D3", "weiblich"));
    const QByteArray r5 = row(5, inline_("B5", "Lange") + inline_("E5", "Bemerkung"));
    const QByteArray r6 = row(6, inline_("B6", "Roth") + inline_("D6", "Drache"));
    const QByteArray r7 = row(7, inline_("C7", "Ida"));
    const struct {
        QByteArray rows;
        QList<QByteArray> dimensions; // the first: none, the one to compare with
    } sheets[] = {
        {r2 + r3 + r5 + r7, {"", "B2:E7", "B2:D5", "B2:E6", "A1:Z99", "C2:E7"}},
        // A bad gender in row 6 stops the import there.
        {r2 + r3 + r5 + r6 + r7, {"", "B2:E7", "B2:D5", "A1:Z99"}},
        {r2 + r5 + r3 + r7, {"", "B2:E7"}},
    };
    int file = 0;
    for (const auto& s : sheets) {
        std::optional<CommandRun> expected;
        QList<QVariantList> expectedRecords;
        for (const QByteArray& dimension : s.dimensions) {
            SCOPED_TRACE(dimension.isEmpty() ? "ohne" : dimension.constData());
            // One file name for all (messages may name it), written again for each range.
            const QString xlsx = dir.file("blatt.xlsx");
            ++file;
            QByteArray part = ziptest::worksheetXml(s.rows);
            if (!dimension.isEmpty())
                part.replace("<sheetData>", "<dimension ref=\"" + dimension + "\"/><sheetData>");
            ziptest::Xlsx x;
            ziptest::writeZip(xlsx, x.entries({part}));
            const QString db = dir.file(QStringLiteral("klasse%1.sqlite").arg(file));
            host::createDemoClass(db);
            const CommandRun r = tavik({"excel-import", "--db", db, "--in", xlsx, "--auto"});
            if (!expected) {
                expected = r;
                expectedRecords = storedRecords(db);
                continue;
            }
            EXPECT_EQ(r.code, expected->code);
            EXPECT_EQ(r.out, expected->out);
            EXPECT_EQ(r.err, expected->err);
            EXPECT_EQ(storedRecords(db), expectedRecords);
        }
        EXPECT_TRUE(expected->out.contains(QStringLiteral("angefügt")) ||
                    expected->err.contains(QStringLiteral("angehalten")))
            << expected->out.toStdString() << expected->err.toStdString();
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
