// The merge of OpenDocument templates written by LibreOffice: the merged .odt read back and
// printed to PDF by LibreOffice, through the object model with a real workbook, and the
// messages for templates that cannot be merged.
#include "platform/wordprocessor/odt/OdtMerge.h"
#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/wordprocessor/Automation.h"
#include "platform/wordprocessor/DocumentTitle.h"
#include "platform/wordprocessor/PdfExport.h"
#include "platform/wordprocessor/WordApplication.h"
#include "platform/wordprocessor/odt/OdtFields.h"
#include "platform/wordprocessor/tests/DocxTestSupport.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform::word;

namespace {

QString fixture() {
    return testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/odt/zeugnis-odt.odt"));
}

const QString kHeadings =
    QStringLiteral("Name;Vorname;Geschlecht;Klassenstufe;Schule;Deutsch;Mathematik;Versetzt;Fehltage;"
                   "Klassenlehrer;Lernentwicklung");

// Anna's report takes two pages (her text holds 70 line ends).
MergeTable pupils() {
    MergeTable t = wordtest::table(
        kHeadings, {QStringLiteral("Abel;Anna;W;3a;Grundschule Nord;1;2;X;12;Frau Krause;"),
                    QStringLiteral("Brandt;Ben;M;3a;Grundschule Nord;3;4;;3;Frau Krause;"),
                    QStringLiteral("Cerny;Clara;W;3a;Grundschule Nord;2;1;X;0;Frau Krause;")});
    QString longText;
    for (int i = 0; i < 70; ++i)
        longText += QStringLiteral("Zeile %1\n").arg(i + 1);
    t.rows[0][10] = longText;
    return t;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf) {
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                          QRegularExpression::MultilineOption);
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

QString shownText(const QString& odt) {
    return QString::fromUtf8(wordtest::packageEntry(odt, QStringLiteral("content.xml")));
}

class OdtMerge : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

} // namespace

TEST_F(OdtMerge, LibreOfficePrintsEveryPupilsReportWithItsOwnValuesAndPages) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    const QString merged = dir.file(QStringLiteral("Zeugnisse.odt"));
    const MergeResult result = odt::mergeOdtDocument(fixture(), pupils(), QStringLiteral("Tabelle1"), merged);
    EXPECT_EQ(result.mergedRecords, 3);
    for (const char* part : {"content.xml", "styles.xml"}) {
        const QByteArray xml = wordtest::packageEntry(merged, QString::fromLatin1(part));
        for (const char* field : {"database-display", "conditional-text", "hidden-paragraph", "hidden-text"})
            EXPECT_FALSE(xml.contains(field)) << part << ' ' << field;
    }
    setDocumentTitle(merged, QStringLiteral("Zeugnisse Klasse 3a"));

    // As LibreOffice shows it and as a printer gets it (blank pages LibreOffice inserts kept).
    const QString shown = exportPdf(merged);
    PdfExportOptions paperOptions;
    paperOptions.keepBlankPages = true;
    const QString paper = exportPdf(merged, paperOptions);
    EXPECT_EQ(QFileInfo(shown).fileName(), QStringLiteral("Zeugnisse.pdf"));
    EXPECT_EQ(QFileInfo(paper).fileName(), QStringLiteral("Zeugnisse (2).pdf")); // never over a PDF
    EXPECT_EQ(pdfPages(shown), 4);
    EXPECT_EQ(pdfPages(paper), 4);
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {shown}).contains(QStringLiteral("Zeugnisse Klasse 3a")));
    EXPECT_TRUE(run(QStringLiteral("pdffonts"), {shown}).contains(QStringLiteral(" yes ")));

    QStringList pages = run(QStringLiteral("pdftotext"), {paper, QStringLiteral("-")}).split(u'\f');
    pages.removeLast();
    ASSERT_EQ(pages.size(), 4);
    const QString anna = pages[0] + pages[1];
    EXPECT_TRUE(anna.contains(QStringLiteral("Zeugnis Anna Abel")));
    EXPECT_TRUE(anna.contains(QStringLiteral("Datensatz 1")));
    EXPECT_TRUE(anna.contains(QStringLiteral("Die Schülerin hat")));
    EXPECT_TRUE(anna.contains(QStringLiteral("Anna wird in Klasse 4 versetzt.")));
    EXPECT_FALSE(anna.contains(QStringLiteral("gefährdet")));
    EXPECT_TRUE(anna.contains(QStringLiteral("Fehltage: 12 (bitte Rücksprache)")));
    EXPECT_TRUE(anna.contains(QStringLiteral("Klassenleitung: Frau Krause")));
    EXPECT_TRUE(anna.contains(QStringLiteral("Zeile 70")));
    const QString& ben = pages[2];
    EXPECT_TRUE(ben.contains(QStringLiteral("Zeugnis Ben Brandt")));
    EXPECT_TRUE(ben.contains(QStringLiteral("Datensatz 2")));
    EXPECT_TRUE(ben.contains(QStringLiteral("Der Schüler hat")));
    EXPECT_FALSE(ben.contains(QStringLiteral("versetzt.")));
    EXPECT_TRUE(ben.contains(QStringLiteral("Die Versetzung ist gefährdet.")));
    EXPECT_TRUE(ben.contains(QStringLiteral("Fehltage: 3\n")) ||
                ben.contains(QStringLiteral("Fehltage: 3 ")) || !ben.contains(QStringLiteral("Rücksprache")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Zeugnis Clara Cerny")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Die Schülerin hat")));
    // Marks in the table, the class in the header, each report counting its own pages.
    static const QRegularExpression marks(QStringLiteral("Deutsch\\s+(\\d)\\s+Mathematik\\s+(\\d)"));
    QStringList found;
    for (const QString& page : {pages[0], pages[2], pages[3]})
        found << marks.match(page).captured(1) + marks.match(page).captured(2);
    EXPECT_EQ(found, (QStringList{QStringLiteral("12"), QStringLiteral("34"), QStringLiteral("21")}));
    QStringList numbers;
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(QStringLiteral("Klasse 3a · Kopfzeile")));
        numbers
            << QRegularExpression(QStringLiteral("Seite (\\d+) · Grundschule Nord")).match(page).captured(1);
    }
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),
                                    QStringLiteral("1")}));
}

TEST_F(OdtMerge, ObjectModelMergesAnOdtTemplateIntoANewOdtEachTime) {
    const QString templ = dir.file(QStringLiteral("Vorlage.odt"));
    ASSERT_TRUE(QFile::copy(fixture(), templ));
    const QString workbook = dir.file(QStringLiteral("Steuerdatei.xlsx"));
    {
        platform::sheet::Workbook book = platform::sheet::Workbook::create();
        platform::sheet::Worksheet& sheet = book.worksheet(1);
        book.renameSheet(sheet, QStringLiteral("Tabelle1"));
        sheet.setTextFormat(true);
        const QStringList rows = {kHeadings, QStringLiteral("Abel;Anna;W;3a;GS;1;2;X;1;K;L"),
                                  QStringLiteral("Brandt;Ben;M;3a;GS;3;4;;2;K;L")};
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList cells = rows[r].split(u';');
            for (int c = 0; c < cells.size(); ++c)
                sheet.setCell(r + 1, c + 1, cells[c]);
        }
        book.saveAs(workbook);
    }
    setOpenMergedDocuments(false);
    DispatchPtr word = createWordApplication();
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        const QVariant doc =
            toDispatch(word->call(QStringLiteral("documents")))->call(QStringLiteral("open"), {templ});
        QVariantList args;
        for (int a = 1; a <= 16; ++a)
            args << (a == 1    ? QVariant(workbook)
                     : a == 14 ? QVariant(QStringLiteral("SELECT * FROM `Tabelle1$` ORDER BY Name DESC"))
                               : omitted());
        DispatchPtr mailMerge = toDispatch(
            toDispatch(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("MailMerge")));
        mailMerge->call(QStringLiteral("OpenDataSource"), args);
        mailMerge->call(QStringLiteral("Execute"), {false});
        names << QFileInfo(toDispatch(word->call(QStringLiteral("ActiveDocument")))
                               ->call(QStringLiteral("FullName"))
                               .toString())
                     .fileName();
        toDispatch(toDispatch(word->call(QStringLiteral("documents")))->call(QStringLiteral("item"), {doc}))
            ->call(QStringLiteral("close"), {0, omitted(), omitted()});
    }
    setOpenMergedDocuments(true);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Steuerdatei - Vorlage.odt"),
                                  QStringLiteral("Steuerdatei - Vorlage (2).odt")}));
    const QString text = shownText(dir.file(names[0]));
    EXPECT_LT(text.indexOf(QStringLiteral("Ben")), text.indexOf(QStringLiteral("Anna"))); // sorted
    EXPECT_TRUE(wordtest::packageEntries(dir.file(names[0])).first() == QStringLiteral("mimetype"));
}

TEST_F(OdtMerge, BadTemplatesGetClearMessages) {
    const QMap<QString, QByteArray> good = [] {
        QMap<QString, QByteArray> parts;
        for (const QString& name : wordtest::packageEntries(fixture()))
            if (!name.endsWith(u'/'))
                parts.insert(name, wordtest::packageEntry(fixture(), name));
        return parts;
    }();
    auto message = [&](const QString& templ, const MergeTable& data, const MergeLimits& limits = {}) {
        try {
            odt::mergeOdtDocument(templ, data, QStringLiteral("Tabelle1"),
                                  dir.file(QStringLiteral("out.odt")), limits);
        } catch (const platform::Error& e) {
            EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("out.odt"))));
            return e.message();
        }
        return QString();
    };
    auto variant = [&](const QString& name, const QString& part, const QByteArray& bytes) {
        QMap<QString, QByteArray> parts = good;
        parts[part] = bytes;
        const QString path = dir.file(name);
        wordtest::writePackage(path, parts);
        return path;
    };

    // A column the workbook lacks names itself and the columns there are.
    MergeTable withoutMarks = pupils();
    withoutMarks.headings[5] = QStringLiteral("Englisch");
    const QString missing = message(fixture(), withoutMarks);
    EXPECT_TRUE(missing.contains(QStringLiteral("„Deutsch“ gibt es in der Datenquelle nicht")))
        << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("Englisch, Mathematik"))) << missing.toStdString();

    QByteArray content = good.value(QStringLiteral("content.xml"));
    const QByteArray unreadable = QByteArray(content).replace("ooow:[Tabelle1.Geschlecht] == &quot;W&quot;",
                                                              "ooow:[Tabelle1.Geschlecht] == (&quot;W&quot;");
    ASSERT_NE(unreadable, content);
    EXPECT_TRUE(
        message(variant(QStringLiteral("bedingung.odt"), QStringLiteral("content.xml"), unreadable), pupils())
            .contains(
                QStringLiteral("„ooow:[Tabelle1.Geschlecht] == (\"W\"“ der Vorlage kann nicht gelesen")));

    QString deep = QStringLiteral("ooow:") + QString(80, u'(') + QStringLiteral("TRUE") + QString(80, u')');
    const QByteArray nested =
        QByteArray(content).replace("ooow:[Tabelle1.Geschlecht] == &quot;W&quot;", deep.toUtf8());
    EXPECT_TRUE(message(variant(QStringLiteral("tief.odt"), QStringLiteral("content.xml"), nested), pupils())
                    .contains(QStringLiteral("zu tief verschachtelt")));

    const QString notZip = dir.file(QStringLiteral("kaputt.odt"));
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 this is no zip");
    f.close();
    EXPECT_TRUE(message(notZip, pupils())
                    .contains(QStringLiteral("kein OpenDocument-Text (ODT) oder sie ist beschädigt")));
    EXPECT_TRUE(message(variant(QStringLiteral("halb.odt"), QStringLiteral("content.xml"),
                                content.left(content.size() / 2)),
                        pupils())
                    .contains(QStringLiteral("beschädigt")));
    EXPECT_TRUE(message(variant(QStringLiteral("tabelle.odt"), QStringLiteral("mimetype"),
                                "application/vnd.oasis.opendocument.spreadsheet"),
                        pupils())
                    .contains(QStringLiteral("kein Textdokument")));
    QByteArray manifest = good.value(QStringLiteral("META-INF/manifest.xml"));
    manifest.replace("manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>",
                     "manifest:full-path=\"content.xml\" "
                     "manifest:media-type=\"text/xml\"><manifest:encryption-data/></manifest:file-entry>");
    EXPECT_TRUE(
        message(variant(QStringLiteral("kennwort.odt"), QStringLiteral("META-INF/manifest.xml"), manifest),
                pupils())
            .contains(QStringLiteral("Kennwort")));

    // Elements nested a hundred thousand levels deep are merged without running out of stack.
    QByteArray deepSpans = QByteArray(content);
    const QByteArray opening = "<text:p text:style-name=\"Standard\">Datensatz";
    ASSERT_TRUE(deepSpans.contains(opening));
    QByteArray spans;
    for (int i = 0; i < 100000; ++i)
        spans += "<text:span>";
    spans += "tief";
    for (int i = 0; i < 100000; ++i)
        spans += "</text:span>";
    deepSpans.replace(opening, opening + spans);
    EXPECT_EQ(message(variant(QStringLiteral("verschachtelt.odt"), QStringLiteral("content.xml"), deepSpans),
                      pupils()),
              QString());
    QFile::remove(dir.file(QStringLiteral("out.odt")));

    // A part that inflates past the limit is refused while it is read.
    MergeLimits small;
    small.maxEntryBytes = 1024 * 1024;
    const QByteArray bomb =
        QByteArray(content).replace("</office:text>", QByteArray(4 * 1024 * 1024, ' ') + "</office:text>");
    const QString refused =
        message(variant(QStringLiteral("bombe.odt"), QStringLiteral("content.xml"), bomb), pupils(), small);
    EXPECT_TRUE(refused.contains(QStringLiteral("MB"))) << refused.toStdString();
}

TEST_F(OdtMerge, WithoutLibreOfficeThePdfIsRefusedAndTheDocumentKept) {
    const QString merged = dir.file(QStringLiteral("Zeugnisse.odt"));
    odt::mergeOdtDocument(fixture(), pupils(), QStringLiteral("Tabelle1"), merged);
    PdfExportOptions options;
    options.program = dir.file(QStringLiteral("kein-soffice"));
    QString message;
    try {
        exportPdf(merged, options);
    } catch (const platform::Error& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.contains(QStringLiteral("LibreOffice ist nicht installiert")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Zeugnisse.odt“ ist gespeichert"))) << message.toStdString();
    EXPECT_TRUE(QFileInfo(merged).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("Zeugnisse.pdf"))));
}

// Values keep their blanks, tabs and line ends, which ODF would otherwise collapse.
TEST(OdtText, ValuesKeepBlanksTabsAndLineEnds) {
    const struct {
        const char* value;
        const char* xml;
    } cases[] = {
        {"Anna Lena", "<p>Anna Lena</p>"},
        {"Anna  Lena", "<p>Anna <text:s/>Lena</p>"},
        {" Anna   ", "<p><text:s/>Anna<text:s text:c=\"3\"/></p>"},
        {"a\tb", "<p>a<text:tab/>b</p>"},
        {"Zeile 1\r\nZeile 2\nZeile 3\rEnde", "<p>Zeile 1<text:line-break/>Zeile 2<text:line-break/>Zeile "
                                              "3<text:line-break/>Ende</p>"},
        {"\n Ä", "<p><text:line-break/><text:s/>Ä</p>"},
        {"", "<p/>"},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        pugi::xml_node p = doc.append_child("p");
        pugi::xml_node field = p.append_child("field"); // the field the value replaces
        odt::insertText(p, field, QString::fromUtf8(c.value));
        p.remove_child(field);
        std::ostringstream xml;
        p.print(xml, "", pugi::format_raw);
        EXPECT_EQ(xml.str(), c.xml) << c.value;
    }
}

// A first paragraph without a style and page styles without fields: each record after the first
// begins with a page break of its own, and LibreOffice prints one page per record either way.
TEST_F(OdtMerge, RecordsBreakThePageWithoutPageStylesOfTheirOwn) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    QMap<QString, QByteArray> parts;
    for (const QString& name : wordtest::packageEntries(fixture()))
        if (!name.endsWith(u'/'))
            parts.insert(name, wordtest::packageEntry(fixture(), name));
    QByteArray& content = parts[QStringLiteral("content.xml")];
    const QByteArray titled = "<text:p text:style-name=\"Titel\">Zeugnis ";
    ASSERT_TRUE(content.contains(titled));
    content.replace(titled, "<text:p>Zeugnis ");
    QByteArray& styles = parts[QStringLiteral("styles.xml")];
    static const QRegularExpression field(
        QStringLiteral("<text:database-display[^>]*>[^<]*</text:database-display>"));
    styles = QString::fromUtf8(styles).remove(field).toUtf8();
    ASSERT_FALSE(styles.contains("database-display"));
    const QString templ = dir.file(QStringLiteral("ohne Kopffelder.odt"));
    wordtest::writePackage(templ, parts);

    MergeTable data = pupils();
    data.rows[0][10] = QStringLiteral("kurz");
    const QString merged = dir.file(QStringLiteral("Zeugnisse.odt"));
    odt::mergeOdtDocument(templ, data, QStringLiteral("Tabelle1"), merged);
    pugi::xml_document doc;
    wordtest::parseEntry(doc, merged, QStringLiteral("content.xml"));
    QStringList starts;
    for (const pugi::xpath_node& p : doc.select_nodes("//text:p[starts-with(., 'Zeugnis ')]"))
        starts << QString::fromUtf8(p.node().attribute("text:style-name").value());
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[0], QString());
    EXPECT_FALSE(starts[1].isEmpty());
    EXPECT_EQ(starts[1], starts[2]);
    const pugi::xpath_node style =
        doc.select_node(QStringLiteral("//style:style[@style:name='%1']/style:paragraph-properties")
                            .arg(starts[1])
                            .toUtf8()
                            .constData());
    EXPECT_STREQ(style.node().attribute("fo:break-before").value(), "page");
    EXPECT_FALSE(wordtest::packageEntry(merged, QStringLiteral("styles.xml")).contains("Standard_2"));

    PdfExportOptions paperOptions;
    paperOptions.keepBlankPages = true;
    EXPECT_EQ(pdfPages(exportPdf(merged)), 3);
    EXPECT_EQ(pdfPages(exportPdf(merged, paperOptions)), 3);
}
