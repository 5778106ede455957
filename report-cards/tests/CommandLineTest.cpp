#include "host/core/ClassDatabase.h"
#include "platform/data/Connection.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/ReportMerge.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/tests/TavikRunner.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using zeugnistest::CliRun;

CliRun tavik(const testsupport::TempDir& home, const QStringList& args) {
    return zeugnistest::runTavik(home, args);
}

} // namespace

TEST(ZeugnisCommandLine, WritesTheWorkbookMergesAndPrintsTheDocument) {
    testsupport::TempDir dir;
    zeugnistest::demoClass(dir.file("k.sqlite"));
    const CliRun r =
        tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("Steuerdatei.xlsx"),
                    "--template", zeugnistest::templatePath("3. Klasse 1. HJ"), "--sort", "name-geschlecht",
                    "--klassenlehrerin"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString merged = r.out.trimmed();
    ASSERT_TRUE(QFileInfo::exists(merged)) << merged.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("Steuerdatei.xlsx")));
    EXPECT_EQ(zeugnistest::sectionCount(merged), 25);
    const QString text = zeugnistest::documentText(merged);
    EXPECT_TRUE(text.contains("Klassenlehrerin"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Łukasz")));
    EXPECT_FALSE(text.contains("MERGEFIELD"));

    // Without an option the form of address decides, as in the dialog: "Frau Sabine Krause" signs
    // as Klassenlehrerin; --klassenlehrer says otherwise, and both together are a wrong call.
    const CliRun byName =
        tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("Steuerdatei.xlsx"),
                    "--template", zeugnistest::templatePath("3. Klasse 1. HJ")});
    ASSERT_EQ(byName.code, 0) << byName.err.toStdString();
    const QString byNameText = zeugnistest::documentText(byName.out.trimmed());
    EXPECT_TRUE(byNameText.contains("Klassenlehrerin"));
    EXPECT_FALSE(byNameText.contains("Schulleiterin")); // Herr Dr. Michael Brandt
    const CliRun male =
        tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("Steuerdatei.xlsx"),
                    "--template", zeugnistest::templatePath("3. Klasse 1. HJ"), "--klassenlehrer"});
    ASSERT_EQ(male.code, 0) << male.err.toStdString();
    EXPECT_FALSE(zeugnistest::documentText(male.out.trimmed()).contains("Klassenlehrerin"));
    const CliRun both = tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("a.xlsx"),
                                    "--klassenlehrer", "--klassenlehrerin"});
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(both.err.contains("schließen einander aus")) << both.err.toStdString();
}

TEST(ZeugnisCommandLine, BadArgumentsGiveAGermanMessage) {
    testsupport::TempDir dir;
    zeugnistest::demoClass(dir.file("k.sqlite"));
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--out", dir.file("a.xlsx")}, "--db fehlt"},
        {{"--db", dir.file("k.sqlite"), "--out", dir.file("a.xlsx"), "--sort", "alter"},
         "Unbekannte Sortierung"},
        {{"--db", dir.file("k.sqlite"), "--out", dir.file("a.xlsx"), "--slot", "9"}, "von 1 bis 6"},
        {{"--db", dir.file("k.sqlite"), "--out", dir.file("a.xlsx"), "--slot", "2"}, "keine Zeugnisvorlage"},
    };
    for (const auto& c : cases) {
        const CliRun r = tavik(dir, QStringList{"zeugnis"} + c.args);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

// The check before printing on standard error; with --streng any finding is an error and
// nothing is written, and a class without findings is written as without the option.
TEST(ZeugnisCommandLine, StrictRefusesToWriteWhileTheCheckFindsSomething) {
    testsupport::TempDir dir;
    const QString klasse = dir.file("k.sqlite");
    zeugnistest::demoClass(klasse);
    {
        auto db = host::ClassDatabase::open(klasse, false);
        db->connection().execute(
            "UPDATE Zeugnis SET Versetzt = NULL WHERE NAME = 'Meier' AND VORNAME = 'Jan'");
        db->connection().execute("UPDATE Namen SET Geschlecht = 'x' WHERE Name = 'Bauer'");
    }
    const QStringList args{"zeugnis",
                           "--db",
                           klasse,
                           "--out",
                           dir.file("Streng.xlsx"),
                           "--template",
                           zeugnistest::templatePath("3. Klasse 1. HJ")};
    const CliRun strict = tavik(dir, args + QStringList{"--streng"});
    EXPECT_EQ(strict.code, 1);
    EXPECT_EQ(strict.out, QString());
    EXPECT_FALSE(QFileInfo::exists(dir.file("Streng.xlsx")));
    EXPECT_EQ(QDir(dir.path()).entryList({"*.docx"}), QStringList());
    for (const char* line : {"- Jan Meier: „Versetzt“ ist nicht entschieden\n",
                             "- Marie Bauer: unbekanntes Geschlecht „x“ (das Zeugnis sagt „Der Schüler“)\n",
                             "- Zoë Lange: keine Noten (Noten und „Versetzt“ bleiben leer)\n",
                             "Mit --streng wird nichts geschrieben"})
        EXPECT_TRUE(strict.err.contains(QString::fromUtf8(line))) << line << '\n' << strict.err.toStdString();
    EXPECT_TRUE(strict.err.startsWith(QString::fromUtf8("Vor dem Druck bitte prüfen (")))
        << strict.err.toStdString();

    // Without --streng the same list, and the reports are made.
    const CliRun lenient = tavik(dir, args);
    ASSERT_EQ(lenient.code, 0) << lenient.err.toStdString();
    EXPECT_TRUE(lenient.err.contains(QString::fromUtf8("- Jan Meier: „Versetzt“ ist nicht entschieden\n")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("Streng.xlsx")));

    // Every finding mended: --streng writes, and standard error names only the workbook.
    {
        auto db = host::ClassDatabase::open(klasse, false);
        auto& c = db->connection();
        c.execute("UPDATE Namen SET Geschlecht = 'W' WHERE Name = 'Bauer'");
        c.execute("INSERT INTO Zeugnis (NAME, VORNAME) VALUES ('Lange', 'Zoë')");
        c.execute("UPDATE Zeugnis SET Versetzt = 1, Deutsch = COALESCE(Deutsch, 2), Mathematik = "
                  "COALESCE(Mathematik, 2), Sachunterricht = COALESCE(Sachunterricht, 2), Englisch = "
                  "COALESCE(Englisch, 2), Musik = COALESCE(Musik, 2), Kunst = COALESCE(Kunst, 2), Sport = "
                  "COALESCE(Sport, 2), Religion = COALESCE(Religion, 2)");
    }
    const CliRun clean = tavik(dir, args + QStringList{"--streng", "--out", dir.file("Sauber.xlsx")});
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.err.trimmed(), "Steuerdatei: " + QDir::toNativeSeparators(dir.file("Sauber.xlsx")))
        << clean.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("Sauber.xlsx")));
    EXPECT_FALSE(zeugnistest::documentText(clean.out.trimmed()).contains(QString::fromUtf8("gefährdet")));
}

// Jan Meier's report row is gone and his sister has a 6 in German: Jan gets no marks of hers,
// and both he and Zoë Lange (who never had a row) are named on standard error.
TEST(ZeugnisCommandLine, MarksBelongToOnePupilAndThePupilsWithoutAreNamed) {
    testsupport::TempDir dir;
    // The demo puts the shipped templates into the empty slots of this home.
    const CliRun demo = tavik(dir, {"demo", "--db", dir.file("k.sqlite"), "--out", dir.file("demo")});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    {
        auto db = host::ClassDatabase::open(dir.file("k.sqlite"), false);
        db->connection().execute("DELETE FROM Zeugnis WHERE NAME = 'Meier' AND VORNAME = 'Jan'");
        db->connection().execute("UPDATE Zeugnis SET Deutsch = 6 WHERE NAME = 'Meier' AND VORNAME = 'Jana'");
    }
    const CliRun r = tavik(
        dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("Steuerdatei.xlsx"), "--slot", "3"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QString::fromUtf8("- Jan Meier: keine Noten (Noten und „Versetzt“ bleiben leer)\n")))
        << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains(QString::fromUtf8("- Zoë Lange: keine Noten (Noten und „Versetzt“ bleiben leer)\n")))
        << r.err.toStdString();

    const QList<QStringList> rows = zeugnistest::sheetRows(dir.file("Steuerdatei.xlsx"));
    ASSERT_EQ(rows.size(), 26);
    ASSERT_EQ(rows[1].mid(0, 2), (QStringList{"Meier", "Jan"}));
    EXPECT_EQ(rows[1].mid(19, 2), (QStringList{"", ""})); // Versetzt, Deutsch
    ASSERT_EQ(rows[2].mid(0, 2), (QStringList{"Meier", "Jana"}));
    EXPECT_EQ(rows[2].mid(19, 2), (QStringList{"X", QString::fromUtf8("ungenügend")}));

    // The printed name is the merged document, beside the workbook.
    const QString merged = r.out.trimmed();
    ASSERT_TRUE(QFileInfo(merged).isFile()) << merged.toStdString();
    EXPECT_EQ(QFileInfo(merged).absolutePath(), QFileInfo(dir.file("Steuerdatei.xlsx")).absolutePath());
    EXPECT_TRUE(QFileInfo(merged).fileName().startsWith("Steuerdatei - Zeugnis 3. Klasse 1. HJ"));
    const QString text = zeugnistest::documentText(merged);
    auto report = [&](const QString& pupil) {
        const int at = text.indexOf("Vorname und Name: " + pupil);
        return at < 0 ? QString() : text.mid(at, text.indexOf("Kenntnis genommen", at) - at);
    };
    EXPECT_TRUE(report("Jan Meier").contains("Deutsch\n\nMathematik")) << report("Jan Meier").toStdString();
    EXPECT_TRUE(report("Jana Meier").contains(QString::fromUtf8("Deutsch\nungenügend\nMathematik")))
        << report("Jana Meier").toStdString();
}

// Without marks every slot merges: classes 1 and 2 need none, and the grade-table templates of
// classes 3 and 4 give way to their "ohne Noten" twins; a second run makes a new document.
TEST(ZeugnisCommandLine, EverySlotMergesWithoutMarksAndNothingIsOverwritten) {
    testsupport::TempDir dir;
    const CliRun demo = tavik(dir, {"demo", "--db", dir.file("k.sqlite"), "--out", dir.file("demo")});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    for (int slot = 1; slot <= 6; ++slot) {
        const CliRun r =
            tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("Steuerdatei.xlsx"),
                        "--slot", QString::number(slot), "--ohne-noten"});
        ASSERT_EQ(r.code, 0) << slot << r.err.toStdString();
        const QString merged = r.out.trimmed();
        ASSERT_TRUE(QFileInfo(merged).isFile()) << merged.toStdString();
        if (slot >= 3) {
            EXPECT_TRUE(merged.contains("ohne Noten")) << merged.toStdString();
        }
        EXPECT_EQ(zeugnistest::sectionCount(merged), 25);
        EXPECT_FALSE(zeugnistest::documentText(merged).contains("MERGEFIELD"));
    }
    const CliRun again = tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out",
                                     dir.file("Steuerdatei.xlsx"), "--slot", "1", "--ohne-noten"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.trimmed().endsWith("Zeugnis 1. Klasse (2).docx")) << again.out.toStdString();
}

TEST(ZeugnisCommandLine, MergesAnOdtTemplateAndSavesThePdfBesideIt) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir dir;
    zeugnistest::demoClass(dir.file("k.sqlite"));
    const QString templ = dir.file("Zeugnis LibreOffice.odt");
    ASSERT_TRUE(
        QFile::copy(testsupport::sourcePath("report-cards/tests/data/zeugnis-libreoffice.odt"), templ));
    // A PDF of that name exists already (sent last week): it stays.
    QFile old(dir.file("Steuerdatei - Zeugnis LibreOffice.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt");
    old.close();
    const CliRun r = tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out",
                                 dir.file("Steuerdatei.xlsx"), "--template", templ, "--pdf"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(lines[0]).fileName(), QStringLiteral("Steuerdatei - Zeugnis LibreOffice.odt"));
    EXPECT_EQ(QFileInfo(lines[1]).fileName(), QStringLiteral("Steuerdatei - Zeugnis LibreOffice (2).pdf"));
    EXPECT_EQ(QFileInfo(old.fileName()).size(), 3);

    QProcess info;
    info.start("pdfinfo", {lines[1]});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QRegularExpression("Pages:\\s+25\\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QRegularExpression(QString::fromUtf8("Title:\\s+Zeugnisse Klasse 3a – Zeugnis LibreOffice\\n"))))
        << shown.toStdString();
    QProcess text;
    text.start("pdftotext", {lines[1], "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    ASSERT_GE(pages.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(pages[i].contains("Klasse 3a")) << i;
        EXPECT_TRUE(
            pages[i].contains(QRegularExpression(QString::fromUtf8("(Die Schülerin|Der Schüler) erhält in "
                                                                   "Deutsch die Note [a-z ]*\\."))))
            << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains("Seite 1")) << i;
    }
    EXPECT_TRUE(pages.join(' ').contains(QString::fromUtf8("Łukasz")));
}

TEST(ZeugnisCommandLine, ADocxMergeIsAlsoSavedAsPdfWithTheClassInItsTitle) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir dir;
    zeugnistest::demoClass(dir.file("k.sqlite"));
    const CliRun r =
        tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out", dir.file("Steuerdatei.xlsx"),
                    "--template", zeugnistest::templatePath("3. Klasse 1. HJ"), "--pdf"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith(".docx"));
    EXPECT_EQ(zeugnistest::sectionCount(lines[0]), 25); // the document is intact after its title was set
    QProcess info;
    info.start("pdfinfo", {lines[1]});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QRegularExpression("Pages:\\s+25\\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QRegularExpression(QString::fromUtf8("Title:\\s+Zeugnisse Klasse 3a – Zeugnis 3. Klasse 1. HJ\\n"))))
        << shown.toStdString();
}

// A Word template saved without document properties (as some programs write them): the merged
// document gets a properties part for its title, and the PDF is made.
TEST(ZeugnisCommandLine, AWordTemplateWithoutPropertiesIsAlsoSavedAsPdf) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir dir;
    zeugnistest::demoClass(dir.file("k.sqlite"));
    const QString shipped = zeugnistest::templatePath("3. Klasse 1. HJ");
    QMap<QString, QByteArray> parts;
    for (const QString& name : zeugnistest::docxParts(shipped))
        if (!name.endsWith('/') && !name.startsWith("docProps/"))
            parts.insert(name, zeugnistest::docxPart(shipped, name));
    QByteArray& types = parts["[Content_Types].xml"];
    types.replace("wordprocessingml.document.main+xml", "wordprocessingml.template.main+xml");
    types = QString::fromUtf8(types)
                .remove(QRegularExpression("<Override PartName=\"/docProps/[^>]*/>"))
                .toUtf8();
    QByteArray& rels = parts["_rels/.rels"];
    rels = QString::fromUtf8(rels).remove(QRegularExpression("<Relationship [^>]*docProps/[^>]*/>")).toUtf8();
    ASSERT_FALSE(types.contains("docProps") || rels.contains("docProps"));
    const QString templ = dir.file("Zeugnis Vorlage.dotx");
    zeugnistest::writeDocx(templ, parts);

    const CliRun r = tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out",
                                 dir.file("Steuerdatei.xlsx"), "--template", templ, "--pdf"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(lines[0]).fileName(), QStringLiteral("Steuerdatei - Zeugnis Vorlage.docx"));
    EXPECT_EQ(zeugnistest::sectionCount(lines[0]), 25);
    EXPECT_TRUE(zeugnistest::docxPart(lines[0], "docProps/core.xml").contains("Zeugnisse Klasse 3a"));
    QProcess info;
    info.start("pdfinfo", {lines[1]});
    ASSERT_TRUE(info.waitForFinished(60000));
    const QString shown = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(QRegularExpression("Pages:\\s+25\\n"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QRegularExpression(QString::fromUtf8("Title:\\s+Zeugnisse Klasse 3a – Zeugnis Vorlage\\n"))))
        << shown.toStdString();
}

// tavik zeugnis merges the workbook it holds in memory while it saves it. The document must be
// the one the word processor makes from the saved workbook (what the report dialog does), part
// for part, byte for byte: for a class of 100 (large enough for the merge to share its records
// among threads) and for both templates, with and without marks.
TEST(ZeugnisCommandLine, TheDocumentIsTheOneMergedFromTheSavedWorkbook) {
    testsupport::TempDir dir;
    {
        auto db = zeugnistest::demoClass(dir.file("k.sqlite"));
        auto& c = db->connection();
        c.beginTrans();
        for (int i = 0; i < 75; ++i) {
            const QString first = QStringLiteral("Kind%1").arg(i);
            c.execute(
                "INSERT INTO Namen (Name, Vorname, Geschlecht, Geburtsdatum, Ort) VALUES (?, ?, ?, ?, ?)",
                {QString::fromUtf8("Größer"), first, i % 2 ? "W" : "M", "2016-05-01", "Dresden"});
            c.execute(
                "INSERT INTO Zeugnis (NAME, VORNAME, Versetzt, Deutsch, Mathematik, Sachunterricht, Englisch,"
                " Musik, Kunst, Sport, Religion) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
                {QString::fromUtf8("Größer"), first, 1 + i % 6, 2.5, 3, 1 + i % 4, 2, 4, 1, 5});
        }
        c.commitTrans();
    }
    platform::word::setOpenMergedDocuments(false);
    const struct {
        const char* caption;
        bool ohneNoten;
    } cases[] = {{"3. Klasse 1. HJ", false}, {"3. Klasse 1. HJ", true}, {"1. Klasse", false}};
    for (const auto& c : cases) {
        const QString workbook = dir.file("Steuerdatei.xlsx");
        // Without marks the grade-table template gives way to its twin, as the slots do.
        const QString templ =
            tavikzeugnis::templateForMerge(zeugnistest::templatePath(c.caption), !c.ohneNoten);
        QStringList args{"zeugnis", "--db",   dir.file("k.sqlite"), "--out", workbook, "--template",
                         templ,     "--sort", "geschlecht-name"};
        if (c.ohneNoten)
            args << "--ohne-noten";
        const CliRun r = tavik(dir, args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString merged = r.out.trimmed();
        EXPECT_EQ(zeugnistest::sectionCount(merged), 100) << c.caption;
        const QString fromFile =
            tavikzeugnis::mergeReports(templ, workbook, tavikzeugnis::sortOrderForChoice(1));
        ASSERT_NE(fromFile, merged);
        const QStringList parts = zeugnistest::docxParts(merged);
        EXPECT_EQ(zeugnistest::docxParts(fromFile), parts) << c.caption;
        EXPECT_GT(parts.size(), 100) << c.caption; // headers or footers per report
        for (const QString& part : parts)
            EXPECT_TRUE(zeugnistest::docxPart(merged, part) == zeugnistest::docxPart(fromFile, part))
                << c.caption << " " << part.toStdString();
        QFile::remove(merged);
        QFile::remove(fromFile);
    }
}

// "Seite x von N" in an .odt template counts each report's own pages (every report of the demo
// class has one); without LibreOffice the reports are still written and standard error says
// why the count shows "?".
TEST(ZeugnisCommandLine, AnOdtPageCountCountsEachReportOrSaysWhyItCannot) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    testsupport::TempDir dir;
    zeugnistest::demoClass(dir.file("k.sqlite"));
    const QString templ = dir.file("Zeugnis Seitenzahl.odt");
    ASSERT_TRUE(
        QFile::copy(testsupport::sourcePath("report-cards/tests/data/zeugnis-seitenzahl.odt"), templ));
    const CliRun r = tavik(dir, {"zeugnis", "--db", dir.file("k.sqlite"), "--out",
                                 dir.file("Steuerdatei.xlsx"), "--template", templ, "--pdf"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("LibreOffice nicht")) << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    QProcess text;
    text.start("pdftotext", {lines[1], "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    pages.removeLast();
    ASSERT_EQ(pages.size(), 25);
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains("Seite 1 von 1")) << page.toStdString();

    const testsupport::TempDir noPrograms;
    const CliRun without =
        zeugnistest::runTavik(dir,
                              {"zeugnis", "--db", dir.file("k.sqlite"), "--out",
                               dir.file("Steuerdatei ohne LibreOffice.xlsx"), "--template", templ},
                              noPrograms.path());
    ASSERT_EQ(without.code, 0) << without.err.toStdString();
    EXPECT_TRUE(without.err.contains(QString::fromUtf8("„Seite … von …“ kann ohne LibreOffice nicht")))
        << without.err.toStdString();
    EXPECT_TRUE(QFileInfo(without.out.trimmed()).isFile()) << without.out.toStdString();
}
