// "Seite 1 von N" in OpenDocument templates: every report counts its own pages, found by laying
// the merged document out with LibreOffice once; without LibreOffice the count shows "?" and
// the merge says why. Also the PDF reader that finds where each report begins.
#include "platform/wordprocessor/odt/OdtPageCount.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/PdfDestinations.h"
#include "platform/wordprocessor/PdfExport.h"
#include "platform/wordprocessor/odt/OdtMerge.h"
#include "platform/wordprocessor/tests/DocxTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace platform::word;

namespace {

QString fixture(const char* name) {
    return testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/odt/") +
                                   QLatin1String(name));
}

QString lines(int count) {
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("Zeile %1").arg(i);
    return out.join(QLatin1Char('\n'));
}

// Reports of one, two and three pages.
MergeTable reports() {
    MergeTable t =
        wordtest::table(QStringLiteral("Vorname;Bemerkung"),
                        {QStringLiteral("Anna;kurz"), QStringLiteral("Ben;"), QStringLiteral("Clara;")});
    t.rows[1][1] = lines(50);
    t.rows[2][1] = lines(100);
    return t;
}

QStringList pdfPageTexts(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(120000));
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    pages.removeLast();
    return pages;
}

QString firstMatch(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern).match(text).captured(1);
}

// PATH without LibreOffice while the object lives.
class NoLibreOffice {
public:
    NoLibreOffice() : m_path(qgetenv("PATH")) { qputenv("PATH", m_empty.path().toLocal8Bit()); }
    ~NoLibreOffice() { qputenv("PATH", m_path); }

private:
    QByteArray m_path;
    testsupport::TempDir m_empty;
};

class OdtPageCount : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

} // namespace

TEST_F(OdtPageCount, EveryReportCountsItsOwnPagesInFootersHeadersAndText) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    // A text, the same as a Writer template, and reports that begin with a table.
    for (const char* templ : {"seitenzahl.odt", "seitenzahl.ott", "seitenzahl-tabelle.odt"}) {
        SCOPED_TRACE(templ);
        const QString merged = dir.file(QStringLiteral("Zeugnisse aus %1").arg(QLatin1String(templ)));
        const MergeResult result =
            odt::mergeOdtDocument(fixture(templ), reports(), QStringLiteral("Tabelle1"), merged);
        EXPECT_EQ(result.mergedRecords, 3);
        EXPECT_TRUE(result.notes.isEmpty()) << result.notes.join(u'\n').toStdString();
        for (const char* part : {"content.xml", "styles.xml"}) {
            const QByteArray xml = wordtest::packageEntry(merged, QString::fromLatin1(part));
            EXPECT_FALSE(xml.contains("text:page-count")) << part;
            EXPECT_FALSE(xml.contains("TavikDatensatzbeginn")) << part; // the layout pass's marks stay there
        }

        // As LibreOffice shows it and as a printer gets it: six pages, no blank one.
        PdfExportOptions paper;
        paper.keepBlankPages = true;
        for (const QString& pdf : {exportPdf(merged), exportPdf(merged, paper)}) {
            const QStringList pages = pdfPageTexts(pdf);
            ASSERT_EQ(pages.size(), 6);
            QStringList footers;
            QStringList headers;
            QStringList texts;
            for (const QString& page : pages) {
                footers << firstMatch(page, QStringLiteral("(Seite \\S+ von \\S+)"));
                headers << firstMatch(page, QStringLiteral("(Kopf \\S+ · Blätter: \\S+)"));
                texts << firstMatch(page, QStringLiteral("(Dieses Zeugnis hat \\S+ Seiten)"));
                EXPECT_FALSE(page.trimmed().isEmpty());
            }
            EXPECT_EQ(footers, (QStringList{"Seite 1 von 1", "Seite 1 von 2", "Seite 2 von 2",
                                            "Seite 1 von 3", "Seite 2 von 3", "Seite 3 von 3"}));
            EXPECT_EQ(headers, (QStringList{"Kopf Anna · Blätter: I", "Kopf Ben · Blätter: II",
                                            "Kopf Ben · Blätter: II", "Kopf Clara · Blätter: III",
                                            "Kopf Clara · Blätter: III", "Kopf Clara · Blätter: III"}));
            EXPECT_EQ(texts, (QStringList{"Dieses Zeugnis hat 1 Seiten", "Dieses Zeugnis hat 2 Seiten", "",
                                          "Dieses Zeugnis hat 3 Seiten", "", ""}));
            EXPECT_TRUE(pages[2].contains(QStringLiteral("Zeile 50")) &&
                        pages[2].contains(QStringLiteral("Ende")));
            EXPECT_TRUE(pages[5].contains(QStringLiteral("Zeile 100")));
        }
    }
}

// A first page with a footer of its own (no field in it) followed by the usual page style: each
// report's later pages show that report's own name and count, not the template's first record.
TEST_F(OdtPageCount, AFirstPageStyleLeadsToTheReportsOwnFollowingPages) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    const QString merged = dir.file(QStringLiteral("Zeugnisse.odt"));
    const MergeResult result = odt::mergeOdtDocument(fixture("seitenzahl-erste-seite.odt"), reports(),
                                                     QStringLiteral("Tabelle1"), merged);
    EXPECT_TRUE(result.notes.isEmpty()) << result.notes.join(u'\n').toStdString();
    const QStringList pages = pdfPageTexts(exportPdf(merged));
    ASSERT_EQ(pages.size(), 6);
    QStringList footers;
    for (const QString& page : pages)
        footers << firstMatch(page, QStringLiteral("(Erste Seite|\\S+, Seite \\S+ von \\S+)"));
    EXPECT_EQ(footers, (QStringList{"Erste Seite", "Erste Seite", "Ben, Seite 2 von 2", "Erste Seite",
                                    "Clara, Seite 2 von 3", "Clara, Seite 3 von 3"}));
}

// Without LibreOffice nothing can lay the pages out: the merge still writes the document, every
// page count shows "?" (never the whole document's count), and the note says so in German. A
// template without page count is merged as before, without a note and without LibreOffice.
TEST_F(OdtPageCount, WithoutLibreOfficeTheCountShowsAQuestionMarkAndTheMergeSaysWhy) {
    const NoLibreOffice noLibreOffice;
    ASSERT_FALSE(libreOfficeAvailable());
    const QString merged = dir.file(QStringLiteral("Zeugnisse.odt"));
    const MergeResult result =
        odt::mergeOdtDocument(fixture("seitenzahl.odt"), reports(), QStringLiteral("Tabelle1"), merged);
    EXPECT_EQ(result.mergedRecords, 3);
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_TRUE(result.notes[0].contains(QStringLiteral("ohne LibreOffice")));
    EXPECT_TRUE(result.notes[0].contains(QStringLiteral("„?“")));
    const QString styles = QString::fromUtf8(wordtest::packageEntry(merged, QStringLiteral("styles.xml")));
    const QString content = QString::fromUtf8(wordtest::packageEntry(merged, QStringLiteral("content.xml")));
    EXPECT_FALSE(styles.contains(QStringLiteral("page-count")) ||
                 content.contains(QStringLiteral("page-count")));
    EXPECT_EQ(styles.count(QStringLiteral("<text:s/>von ?</text:p>")), 4); // each report's and the template's
    EXPECT_EQ(content.count(QStringLiteral("Dieses Zeugnis hat ?")), 3);

    const QString plain = dir.file(QStringLiteral("Ohne.odt"));
    const MergeResult without = odt::mergeOdtDocument(
        fixture("zeugnis-odt.odt"),
        wordtest::table(QStringLiteral("Name;Vorname;Geschlecht;Klassenstufe;Schule;Deutsch;"
                                       "Mathematik;Versetzt;Fehltage;Klassenlehrer;Lernentwicklung"),
                        {QStringLiteral("Abel;Anna;W;3a;Grundschule Nord;1;2;X;12;Frau Krause;")}),
        QStringLiteral("Tabelle1"), plain);
    EXPECT_TRUE(without.notes.isEmpty());
}

TEST(OdtPageCountText, NumbersAsTheFieldsNumberingAsks) {
    const struct {
        int count;
        const char* format;
        bool sync;
        const char* text;
    } cases[] = {{3, nullptr, false, "3"}, {12, "1", false, "12"},   {4, "i", false, "iv"},
                 {14, "I", false, "XIV"},  {2, "a", false, "b"},     {28, "a", false, "ab"},
                 {28, "A", true, "BB"},    {0, nullptr, false, "?"}, {0, "I", false, "?"},
                 {-1, "1", false, "?"}};
    for (const auto& c : cases)
        EXPECT_EQ(odt::pageCountText(c.count, c.format, c.sync), QString::fromLatin1(c.text))
            << c.count << ' ' << (c.format ? c.format : "-");
}

namespace {

// A PDF with a classic cross-reference table whose offsets are computed here.
QByteArray pdfOf(const QList<QByteArray>& objects, int root) {
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root " +
           QByteArray::number(root) + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace

// Page trees nested or flat, destinations as a dictionary (what LibreOffice writes) or as a name
// tree; damaged files are refused with a message instead of giving a wrong page.
TEST(PdfDestinationsRead, FindsThePageOfEveryNamedDestination) {
    // Pages 4, 5 under a nested node; page 6 after it; names with #xx escapes and strings.
    const QByteArray pdf =
        pdfOf({"<< /Type /Catalog /Pages 2 0 R /Dests 7 0 R /Names << /Dests 8 0 R >> >>",
               "<< /Type /Pages /Kids [4 0 R 3 0 R 6 0 R] /Count 3 >>",
               "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>",
               "<< /Type /Page /Parent 3 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
               "<< /Erster [4 0 R /XYZ 0 0 0] /Zwei#74er [5 0 R /Fit] /Dritter << /D [6 0 R /XYZ null null "
               "0] >> >>",
               "<< /Kids [9 0 R] >>", "<< /Names [(Baum\\051) [5 0 R /Fit] <48657821> [6 0 R /Fit]] >>"},
              1);
    const PdfDestinations found = readPdfDestinations(pdf);
    EXPECT_EQ(found.pageCount, 3);
    EXPECT_EQ(found.pages.value("Erster"), 1);
    EXPECT_EQ(found.pages.value("Zweiter"), 2);
    EXPECT_EQ(found.pages.value("Dritter"), 3);
    EXPECT_EQ(found.pages.value("Baum)"), 2);
    EXPECT_EQ(found.pages.value("Hex!"), 3);

    // Records of 1, 2 and 3 pages of a six-page document.
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R /Dests 9 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 >>"};
    for (int i = 0; i < 6; ++i)
        objects << "<< /Type /Page /Parent 2 0 R >>";
    objects << "<< /TavikDatensatzbeginn1 [3 0 R /XYZ 0 0 0] /TavikDatensatzbeginn2 [4 0 R /XYZ 0 0 0] "
               "/TavikDatensatzbeginn3 [6 0 R /XYZ 0 0 0] >>";
    EXPECT_EQ(odt::recordPageCounts(pdfOf(objects, 1), 3), (std::vector<int>{1, 2, 3}));
    // A record whose start is not in the PDF cannot be counted.
    EXPECT_THROW(odt::recordPageCounts(pdfOf(objects, 1), 4), platform::Error);

    for (const QByteArray& damaged :
         {QByteArray("%PDF-1.4\nnothing here"), pdf.left(pdf.size() / 2),
          QByteArray(pdf).replace("xref", "xre!"),
          pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] >>"}, 1),
          pdfOf(
              {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids " + QByteArray(100, '[') + " >>"},
              1)})
        EXPECT_THROW(readPdfDestinations(damaged), platform::Error) << damaged.left(60).toStdString();
}
