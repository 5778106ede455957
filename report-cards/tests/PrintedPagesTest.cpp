// The merged reports of every shipped template, printed by LibreOffice: as many pages as the
// reports have (no automatically inserted blank pages) and "Seite 1" on each report's first page;
// and every template merges with the workbook written with and without marks.
#include "host/core/ClassDatabase.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Table.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/ReportMerge.h"
#include "report-cards/core/ReportWorkbook.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tavikzeugnis;

namespace {

struct ShippedTemplate {
    const char* caption;
    bool needsMarks; // a grade table: merges only with a workbook written with marks
};

const ShippedTemplate kTemplates[] = {
    {"1. Klasse", false},
    {"2. Klasse", false},
    {"3. Klasse 1. HJ", true},
    {"3. Klasse 2. HJ", true},
    {"4. Klasse 1. HJ", true},
    {"4. Klasse 2. HJ", true},
    {"3. Klasse 1. HJ ohne Noten", false},
    {"3. Klasse 2. HJ ohne Noten", false},
    {"4. Klasse 1. HJ ohne Noten", false},
    {"4. Klasse 2. HJ ohne Noten", false},
};

class PrintedReports : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        platform::word::setOpenMergedDocuments(false);
        db = zeugnistest::demoClass(dir.file(QStringLiteral("demo.sqlite")));
    }

    // The report workbook of the demo class, written with or without marks.
    QString workbook(bool withMarks) {
        const QString path =
            dir.file(withMarks ? QStringLiteral("Mit Noten.xlsx") : QStringLiteral("Ohne Noten.xlsx"));
        if (QFileInfo::exists(path))
            return path;
        ReportValues v =
            defaultReportValues(QStringLiteral("Grundschule am Elbufer"), QStringLiteral("3a"),
                                QStringLiteral("Dresden"), QStringLiteral("Herr Dr. Michael Brandt"),
                                QStringLiteral("Frau Sabine Krause"), QDate(2026, 6, 26));
        v.mitNoten = withMarks;
        writeReportWorkbook(path, db->pupils(), withMarks ? &db->reportData() : nullptr, db->subjects(),
                            testsupport::sourcePath(QStringLiteral("host/definitions")), v);
        return path;
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
};

// The path of a program the test needs; fails the test with what to install when it is missing.
QString requiredProgram(const char* name, const char* package) {
    const QString path = QStandardPaths::findExecutable(QString::fromUtf8(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing: install " << package
                                 << " (scripts/install-deps.sh); this test needs it and is not skipped.";
    return path;
}

// Converts the documents to PDF in `outDir` with a private LibreOffice profile. With
// `keepBlankPages` the automatically inserted blank pages stay in the PDF, as on paper.
void convertToPdf(const QString& soffice, const QStringList& documents, const QString& outDir,
                  const QString& profile, bool keepBlankPages) {
    const QString filter =
        keepBlankPages
            ? QStringLiteral(
                  "pdf:writer_pdf_Export:{\"IsSkipEmptyPages\":{\"type\":\"boolean\",\"value\":\"false\"}}")
            : QStringLiteral("pdf");
    QProcess p;
    p.start(soffice,
            QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                        QStringLiteral("--outdir"), outDir} +
                documents);
    ASSERT_TRUE(p.waitForFinished(180000)) << "soffice did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The text of each page of a PDF (pdftotext separates pages by form feeds).
QStringList pdfPages(const QString& pdftotext, const QString& pdf) {
    QProcess p;
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The page count pdfinfo reads from a PDF.
int pdfPageCount(const QString& pdfinfo, const QString& pdf) {
    QProcess p;
    p.start(pdfinfo, {pdf});
    EXPECT_TRUE(p.waitForFinished(60000));
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(QString::fromUtf8(p.readAllStandardOutput()));
    EXPECT_TRUE(m.hasMatch()) << pdf.toStdString();
    return m.captured(1).toInt();
}

// The "Seite N" of each page's footer.
QStringList pageNumbers(const QStringList& pages) {
    static const QRegularExpression seite(QStringLiteral("Seite (\\d+)"));
    QStringList numbers;
    for (const QString& page : pages) {
        const QRegularExpressionMatch m = seite.match(page);
        numbers << (m.hasMatch() ? m.captured(1) : QStringLiteral("?"));
    }
    return numbers;
}

// A copy of a template whose body is made longer by `extra` paragraphs, so that each report
// takes two pages.
void writeLongerTemplate(const QString& from, const QString& to, int extra) {
    QMap<QString, QByteArray> parts;
    for (const QString& name : zeugnistest::docxParts(from))
        parts.insert(name, zeugnistest::docxPart(from, name));
    QByteArray& document = parts[QStringLiteral("word/document.xml")];
    const qsizetype sect = document.lastIndexOf("<w:sectPr>");
    ASSERT_GT(sect, 0);
    QByteArray paragraphs;
    for (int i = 0; i < extra; ++i)
        paragraphs += "<w:p><w:r><w:t>Bemerkung zur Lernentwicklung.</w:t></w:r></w:p>";
    document.insert(sect, paragraphs);
    zeugnistest::writeDocx(to, parts);
}

} // namespace

TEST_F(PrintedReports, EveryTemplateMergesWithAndWithoutMarks) {
    for (const ShippedTemplate& t : kTemplates) {
        const QString templ = zeugnistest::templatePath(QString::fromUtf8(t.caption));
        ASSERT_TRUE(QFileInfo::exists(templ)) << templ.toStdString();
        for (bool withMarks : {true, false}) {
            QString merged, error;
            try {
                merged = mergeReports(templ, workbook(withMarks), QString());
            } catch (const platform::Error& e) {
                error = e.message();
            }
            if (t.needsMarks && !withMarks) {
                // A grade table without marks: the message names the missing subject.
                EXPECT_TRUE(error.contains(QString::fromUtf8("gibt es in der Datenquelle nicht")))
                    << t.caption;
                continue;
            }
            ASSERT_EQ(error, QString()) << t.caption << (withMarks ? " mit" : " ohne") << " Noten";
            EXPECT_EQ(zeugnistest::sectionCount(merged), 25) << t.caption;
            for (const QString& part : zeugnistest::docxParts(merged))
                EXPECT_FALSE(zeugnistest::docxPart(merged, part).contains("MERGEFIELD"))
                    << t.caption << ' ' << part.toStdString();
            const QString text = zeugnistest::documentText(merged);
            EXPECT_FALSE(text.contains(QChar(0x00AB))) << t.caption; // «Feldname»
            EXPECT_EQ(text.contains(QStringLiteral("sehr gut")), t.needsMarks) << t.caption;
        }
    }
}

TEST_F(PrintedReports, LibreOfficePrintsEachReportFromSeite1WithoutBlankPages) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    const QString soffice = requiredProgram("soffice", "libreoffice-writer-nogui");
    const QString pdfinfo = requiredProgram("pdfinfo", "poppler-utils");
    const QString pdftotext = requiredProgram("pdftotext", "poppler-utils");
    ASSERT_FALSE(soffice.isEmpty() || pdfinfo.isEmpty() || pdftotext.isEmpty());

    // Every shipped template with the workbook it is made for, and one whose reports take two
    // pages each.
    QStringList documents;
    QList<int> pagesPerReport;
    for (const ShippedTemplate& t : kTemplates) {
        documents << mergeReports(zeugnistest::templatePath(QString::fromUtf8(t.caption)),
                                  workbook(t.needsMarks), QString());
        pagesPerReport << 1;
    }
    const QString longer = dir.file(QStringLiteral("Zeugnis lang.docx"));
    writeLongerTemplate(zeugnistest::templatePath(QStringLiteral("3. Klasse 2. HJ")), longer, 45);
    documents << mergeReports(longer, workbook(true), QString());
    pagesPerReport << 2;

    const QString profile = dir.file(QStringLiteral("libreoffice-profile"));
    const QString asShown = dir.file(QStringLiteral("pdf"));
    const QString onPaper = dir.file(QStringLiteral("pdf-mit-leerseiten"));
    QDir().mkpath(asShown);
    QDir().mkpath(onPaper);
    convertToPdf(soffice, documents, asShown, profile, false);
    convertToPdf(soffice, documents, onPaper, profile, true);

    for (int i = 0; i < documents.size(); ++i) {
        const QString pdfName = QFileInfo(documents[i]).completeBaseName() + QStringLiteral(".pdf");
        const int expected = 25 * pagesPerReport[i];
        EXPECT_EQ(pdfPageCount(pdfinfo, QDir(asShown).filePath(pdfName)), expected) << pdfName.toStdString();
        EXPECT_EQ(pdfPageCount(pdfinfo, QDir(onPaper).filePath(pdfName)), expected)
            << pdfName.toStdString() << ": blank pages inserted";
        const QStringList paper = pdfPages(pdftotext, QDir(onPaper).filePath(pdfName));
        QStringList numbering;
        for (int report = 0; report < 25; ++report)
            for (int page = 1; page <= pagesPerReport[i]; ++page)
                numbering << QString::number(page);
        EXPECT_EQ(pageNumbers(paper), numbering) << pdfName.toStdString();
    }
}

// The shipped templates as OpenDocument text: each merges into an .odt (the grade tables only
// with marks), and LibreOffice prints one page per pupil with that pupil's name, marks, gender
// words and promotion text, each report from "Seite 1", without inserted blank pages.
TEST_F(PrintedReports, OdtTemplatesPrintEveryPupilsOwnReport) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    const QString soffice = requiredProgram("soffice", "libreoffice-writer-nogui");
    const QString pdfinfo = requiredProgram("pdfinfo", "poppler-utils");
    const QString pdftotext = requiredProgram("pdftotext", "poppler-utils");
    ASSERT_FALSE(soffice.isEmpty() || pdfinfo.isEmpty() || pdftotext.isEmpty());

    QStringList documents;
    QList<bool> withMarks;
    for (const ShippedTemplate& t : kTemplates) {
        QString templ = zeugnistest::templatePath(QString::fromUtf8(t.caption));
        templ.replace(QStringLiteral(".docx"), QStringLiteral(".odt"));
        ASSERT_TRUE(QFileInfo::exists(templ)) << templ.toStdString();
        if (t.needsMarks) {
            QString error;
            try {
                mergeReports(templ, workbook(false), QString());
            } catch (const platform::Error& e) {
                error = e.message();
            }
            EXPECT_TRUE(error.contains(QString::fromUtf8("gibt es in der Datenquelle nicht"))) << t.caption;
        }
        documents << mergeReports(templ, workbook(t.needsMarks), QString());
        EXPECT_TRUE(documents.last().endsWith(QStringLiteral(".odt")));
        withMarks << t.needsMarks;
    }
    const QString profile = dir.file(QStringLiteral("libreoffice-profile"));
    const QString asShown = dir.file(QStringLiteral("pdf"));
    const QString onPaper = dir.file(QStringLiteral("pdf-mit-leerseiten"));
    QDir().mkpath(asShown);
    QDir().mkpath(onPaper);
    convertToPdf(soffice, documents, asShown, profile, false);
    convertToPdf(soffice, documents, onPaper, profile, true);

    for (int i = 0; i < documents.size(); ++i) {
        const QString pdfName = QFileInfo(documents[i]).completeBaseName() + QStringLiteral(".pdf");
        EXPECT_EQ(pdfPageCount(pdfinfo, QDir(asShown).filePath(pdfName)), 25) << pdfName.toStdString();
        EXPECT_EQ(pdfPageCount(pdfinfo, QDir(onPaper).filePath(pdfName)), 25)
            << pdfName.toStdString() << ": blank pages inserted";
        const QStringList pages = pdfPages(pdftotext, QDir(onPaper).filePath(pdfName));
        ASSERT_EQ(pages.size(), 25) << pdfName.toStdString();
        const QList<QStringList> rows = zeugnistest::sheetRows(workbook(withMarks[i]));
        const QStringList head = rows.first();
        const auto cell = [&](int row, const char* column) {
            return rows[row].value(head.indexOf(QString::fromLatin1(column)));
        };
        const bool yearEnd =
            pdfName.contains(QStringLiteral("2. HJ")) || !pdfName.contains(QStringLiteral("HJ"));
        for (int p = 0; p < 25; ++p) {
            const int row = p + 1; // the workbook's order: no sort
            const QString& page = pages[p];
            const QString vorname = cell(row, "Vorname");
            EXPECT_TRUE(
                page.contains(QStringLiteral("Vorname und Name: %1 %2").arg(vorname, cell(row, "Name"))))
                << pdfName.toStdString() << ' ' << page.toStdString();
            EXPECT_TRUE(page.contains(cell(row, "Geschlecht") == QLatin1String("W")
                                          ? QString::fromUtf8("Die Schülerin")
                                          : QString::fromUtf8("Der Schüler")))
                << pdfName.toStdString() << ' ' << vorname.toStdString();
            EXPECT_TRUE(page.contains(QStringLiteral("Zeugnis für %1").arg(vorname)));
            EXPECT_EQ(pageNumbers({page}), QStringList{QStringLiteral("1")}) << pdfName.toStdString();
            if (withMarks[i]) {
                const QString deutsch = cell(row, "Deutsch");
                EXPECT_TRUE(page.contains(QRegularExpression(
                    QStringLiteral("Deutsch\\s+%1\\s").arg(QRegularExpression::escape(deutsch)))))
                    << pdfName.toStdString() << ' ' << vorname.toStdString() << ' ' << deutsch.toStdString();
            }
            const bool versetzt = cell(row, "Versetzt") == QLatin1String("X");
            if (yearEnd) {
                EXPECT_EQ(page.contains(QStringLiteral("%1 wird in die Klassenstufe %2 versetzt.")
                                            .arg(vorname, cell(row, "Neue_Klasse"))),
                          versetzt)
                    << pdfName.toStdString() << ' ' << vorname.toStdString();
                EXPECT_EQ(page.contains(QStringLiteral("%1 wird nicht versetzt.").arg(vorname)), !versetzt);
            } else {
                EXPECT_TRUE(
                    page.contains(versetzt ? QStringLiteral("Die Leistungen lassen eine Versetzung erwarten.")
                                           : QString::fromUtf8("Die Versetzung ist gefährdet.")));
            }
        }
    }
}
