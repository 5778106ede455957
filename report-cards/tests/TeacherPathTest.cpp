// The path of a new teacher without windows: a class from the school office's CSV (genders in
// lower case), marks typed in the class editor (two pupils' report rows came from the former
// class teacher's file, without "Versetzt"), the check before printing, "Versetzt" ticked, and
// the printed reports read back from the PDF.
#include "host/core/ClassDatabase.h"
#include "host/editor/ClassEditor.h"
#include "platform/data/Connection.h"
#include "report-cards/tests/TavikRunner.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

using zeugnistest::CliRun;
using zeugnistest::runTavik;

struct OfficePupil {
    const char* name;
    const char* vorname;
    const char* geschlecht; // as the school office writes it
};

const OfficePupil kOffice[] = {
    {"Schäfer", "Emma", "w"}, {"Nowak", "Jonas", "m"}, {"Öztürk", "Elif", "w"},
    {"Weiß", "Lukas", "m"},   {"Berger", "Mia", "w"},  {"Krause", "Finn", "m"},
};

} // namespace

TEST(ZeugnisTeacherPath, LowerCaseGendersUndecidedPromotionsAndThePrintedReports) {
    testsupport::TempDir dir;
    const QString klasse = dir.file("3b.sqlite");
    {
        auto db = host::ClassDatabase::open(klasse, true);
        host::ClassEditor editor(*db);
        editor.setClassInfo({QStringLiteral("Klasse 3b 2026/27"), QStringLiteral("3b"),
                             QStringLiteral("Dresden"), QStringLiteral("Grundschule am Elbufer"),
                             QStringLiteral("Frau Sabine Krause"),
                             QStringLiteral("Herr Dr. Michael Brandt")});
    }
    // The school office's export: Windows-1252, semicolons, its own headings.
    {
        QString csv = QStringLiteral("Nachname;Vorname;Geburtsdatum;Geschlecht;Ort\r\n");
        for (const OfficePupil& p : kOffice)
            csv += QStringLiteral("%1;%2;15.03.2017;%3;Dresden\r\n")
                       .arg(QString::fromUtf8(p.name), QString::fromUtf8(p.vorname),
                            QString::fromUtf8(p.geschlecht));
        QFile f(dir.file("schulamt.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringEncoder(QStringEncoder::Latin1).encode(csv));
    }
    const CliRun imported = runTavik(
        dir, {"csv-import", "--db", klasse, "--in", dir.file("schulamt.csv"), "--map",
              "Nachname=Name,Vorname=Vorname,Geburtsdatum=Geburtsdatum,Geschlecht=Geschlecht,Ort=Ort"});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();

    // Two report rows from the former class teacher's file: names only, "Versetzt" never set.
    {
        auto db = host::ClassDatabase::open(klasse, false);
        for (const char* vorname : {"Emma", "Jonas"})
            db->connection().execute(
                QStringLiteral("INSERT INTO \"Zeugnis\" (\"NAME\", \"VORNAME\") SELECT \"Name\", \"Vorname\" "
                               "FROM \"Namen\" WHERE \"Vorname\" = ?"),
                {QString::fromUtf8(vorname)});
    }
    // A mark per pupil and subject, typed in the class editor; "Versetzt" is left alone.
    {
        auto db = host::ClassDatabase::open(klasse, false);
        host::ClassEditor editor(*db);
        const auto pupils = editor.loadPupils();
        ASSERT_EQ(pupils.size(), int(std::size(kOffice)));
        int n = 0;
        for (const auto& pupil : pupils)
            for (const QString& subject : editor.subjects())
                editor.setMark(pupil.rowId, subject, QVariant(double(1 + (n++ % 3))));
    }
    QStringList run{"zeugnis",
                    "--db",
                    klasse,
                    "--out",
                    dir.file("Steuerdatei.xlsx"),
                    "--template",
                    zeugnistest::templatePath("3. Klasse 1. HJ"),
                    "--streng"};
#ifdef Q_OS_WIN
    // LibreOffice runs on the Linux machine only: under Wine the path ends with the document.
    const bool printing = false;
#else
    const bool printing = true;
    run << QStringLiteral("--pdf");
#endif
    const CliRun checked = runTavik(dir, run);
    EXPECT_EQ(checked.code, 1);
    // Stored as "W"/"M" whatever the office wrote: no gender is unknown. The rows the editor made
    // say promoted; the two old rows are named as undecided, and nothing else.
    EXPECT_FALSE(checked.err.contains(QStringLiteral("Geschlecht"))) << checked.err.toStdString();
    const QStringList findings =
        checked.err.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression("^- "));
    EXPECT_EQ(findings,
              (QStringList{QString::fromUtf8("- Emma Schäfer: „Versetzt“ ist nicht entschieden"),
                           QString::fromUtf8("- Jonas Nowak: „Versetzt“ ist nicht entschieden"),
                           QString::fromUtf8("- 2 von 6 Zeugnissen sagen „Die Versetzung ist gefährdet.“")}))
        << checked.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("Steuerdatei.xlsx")));

    // The teacher ticks "Versetzt" where it was undecided; the check finds nothing and the reports
    // print.
    {
        auto db = host::ClassDatabase::open(klasse, false);
        host::ClassEditor editor(*db);
        for (const auto& pupil : editor.loadPupils())
            editor.setMark(pupil.rowId, QStringLiteral("Versetzt"), QVariant(true));
    }
    const CliRun printed = runTavik(dir, run);
    ASSERT_EQ(printed.code, 0) << printed.err.toStdString();
    EXPECT_FALSE(printed.err.contains(QString::fromUtf8("Vor dem Druck"))) << printed.err.toStdString();
    const QStringList lines = printed.out.trimmed().split(u'\n');
    if (!printing) {
        ASSERT_EQ(lines.size(), 1) << printed.out.toStdString();
        EXPECT_EQ(zeugnistest::sectionCount(lines[0]), int(std::size(kOffice)));
        EXPECT_FALSE(zeugnistest::documentText(lines[0]).contains(QString::fromUtf8("gefährdet")));
        return;
    }
    ASSERT_EQ(lines.size(), 2) << printed.out.toStdString();
    QProcess text;
    text.start("pdftotext", {lines[1], "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_FALSE(pdf.contains(QString::fromUtf8("gefährdet")));
    const QStringList pages = pdf.split(u'\f');
    for (const OfficePupil& p : kOffice) {
        const QString pupil =
            QStringLiteral("%1 %2").arg(QString::fromUtf8(p.vorname), QString::fromUtf8(p.name));
        QString page;
        for (const QString& candidate : pages)
            if (candidate.contains(pupil))
                page = candidate;
        ASSERT_FALSE(page.isEmpty()) << pupil.toStdString();
        const bool girl = QLatin1String(p.geschlecht) == QLatin1String("w");
        EXPECT_EQ(page.contains(QString::fromUtf8("Die Schülerin")), girl) << pupil.toStdString();
        EXPECT_EQ(page.contains(QString::fromUtf8("Der Schüler ")), !girl) << pupil.toStdString();
    }
}
