/*
 * Merges Word templates with a small class of pupils and examines the resulting package part by
 * part. One template is zipped from an unpacked folder for each test, another is a document saved
 * by LibreOffice. The checks start at the main document and follow its relationship ids to headers
 * and footers and its note ids to the footnotes, since each record needs copies of its own. A last
 * test hands the merged document to LibreOffice itself and is registered only when that program is
 * found.
 */
#include "platform/wordprocessor/MergeEngine.h"

#include "DocxTestSupport.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <testsupport/TestSupport.h>

using namespace platform::word;
using namespace wordtest;

namespace {

// The second record is the odd one out: M, with an empty Uhrzeit and an empty Versetzt. It takes
// the other branch of the template's conditions. The names include letters such as Ö and ễ, which
// have to survive the change to capitals.
MergeTable reportData() {
    return table(QStringLiteral(
                     "Name;Vorname;Geschlecht;Schule;Klassenstufe;Schuljahr;Neue_Klasse;Konferenzbeschluss;"
                     "Wiederbeginn;Uhrzeit;Datum;Schulort;Schulleiter;Klassenlehrer;Geschlecht_Klassenlehrer;"
                     "Versetzt;Deutsch;Mathematik;Sachunterricht"),
                 {QStringLiteral(
                      "Meier;Jana;W;Grundschule Am Bach;3a;2025 / 2026;4;01.07.2026;03.09.2026;9:00 - 12:45;"
                      "10.07.2026;Hamm;Frau Schulz;Anna Roth;W;X;gut;sehr gut;befriedigend"),
                  QStringLiteral("Öztürk;Can;M;Grundschule Am Bach;3a;2025 / 2026;4;01.07.2026;03.09.2026;;"
                                 "10.07.2026;Hamm;Frau Schulz;Anna Roth;W;;ausreichend;gut;gut"),
                  QStringLiteral(
                      "Nguyễn;Lan;W;Grundschule Am Bach;3a;2025 / 2026;4;01.07.2026;03.09.2026;9:00 - 12:45;"
                      "10.07.2026;Hamm;Frau Schulz;Anna Roth;W;X;sehr gut;gut;gut")});
}

class TemplateMerge : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected text contains German weekday and month names. The default locale applies to
        // the whole process, so it is set here and not taken from the computer.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        zipFolder(
            testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/zeugnis-vorlage")),
            tpl());
    }
    // The template has the ending .dotx while the result is a .docx, which is why the content type
    // of the main part is checked later.
    QString tpl() const { return dir.file(QStringLiteral("Zeugnis 3. Klasse.dotx")); }
    QString out() const { return dir.file(QStringLiteral("Zeugnisse.docx")); }
    testsupport::TempDir dir;
};

// The relationship targets of the main document by id.
QMap<QString, QString> relationships(const QString& docx) {
    // Relationship ids must be unique within a part. The copies made for each record add new ones,
    // so a repeated id is reported here, where the map would otherwise hide it.
    pugi::xml_document rels;
    parseEntry(rels, docx, QStringLiteral("word/_rels/document.xml.rels"));
    QMap<QString, QString> targets;
    for (pugi::xml_node rel : rels.document_element().children("Relationship")) {
        const QString id = QString::fromUtf8(rel.attribute("Id").value());
        EXPECT_FALSE(targets.contains(id)) << "duplicate id " << id.toStdString();
        targets.insert(id, QString::fromUtf8(rel.attribute("Target").value()));
    }
    return targets;
}

TEST_F(TemplateMerge, ReportCardsOfAClass) {
    ASSERT_EQ(mergeDocument(tpl(), reportData(), out()).mergedRecords, 3);
    const QString text = allText(out());
    // The bar separates pieces of text such as paragraphs and table cells. With a time the
    // sentence ends in um 9:00 - 12:45; without one it stops right after the comma, as the case
    // with the bar directly behind it shows. The print date is a fixed text, so the DATE field's
    // stored result has to be carried over and not worked out anew.
    for (const char* expected :
         {"für Jana MEIER", "Schülerin der Klasse 3a", "für Can ÖZTÜRK", "Schüler der Klasse 3a",
          "für Lan NGUYỄN", "Versetzt in Klasse 4.", "Nicht versetzt.",
          "Wiederbeginn des Unterrichts: Donnerstag, 3. September 2026, um 9:00 - 12:45",
          "Wiederbeginn des Unterrichts: Donnerstag, 3. September 2026, |", "Hamm, den 10.07.2026",
          "Klassenlehrerin: Anna Roth", "|Frau Schulz|", "|sehr gut|", "|befriedigend|",
          "Schuljahr 2025 / 2026 – gedruckt am 18.12.2026"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("«")));
    // Two of the three records have an X in Versetzt.
    EXPECT_EQ(text.count(QStringLiteral("Versetzt in Klasse 4.")), 2);
    // DATE stays a field in every report; no merge field is left.
    EXPECT_EQ(remainingInstructions(out()), QStringList(3, QStringLiteral("DATE \\@ \"dd.MM.yyyy\"")));

    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // WordprocessingML keeps the properties of the last section directly in the body and those of
    // earlier sections in their last paragraph. Three records therefore give two of one kind and
    // one of the other.
    EXPECT_EQ(doc.select_nodes("/w:document/w:body/w:p/w:pPr/w:sectPr").size(), 2u);
    EXPECT_EQ(doc.select_nodes("/w:document/w:body/w:sectPr").size(), 1u);
    // These paragraph ids have to be unique in a document, so copies of the template's paragraphs
    // must not carry them along.
    EXPECT_FALSE(doc.select_node("//@w14:paraId"));
    // A set drops duplicates, so a size of 3 means three different bookmark ids, one for each
    // copy.
    QSet<QString> bookmarkIds;
    for (const auto& b : doc.select_nodes("//w:bookmarkStart"))
        bookmarkIds.insert(QString::fromUtf8(b.node().attribute("w:id").value()));
    EXPECT_EQ(bookmarkIds.size(), 3);

    // Headers and footers: one merged copy per report; the footer keeps its PAGE field.
    const QMap<QString, QString> targets = relationships(out());
    // Each section refers to its header by relationship id; the map turns the id into the part's
    // file name. The references come in document order, so the lists follow the order of the
    // records.
    QStringList headers, footers;
    for (const auto& ref : doc.select_nodes("//w:sectPr/w:headerReference"))
        headers << allText(out(), QStringLiteral("word/") +
                                      targets.value(QString::fromUtf8(ref.node().attribute("r:id").value())));
    for (const auto& ref : doc.select_nodes("//w:sectPr/w:footerReference")) {
        const QString part =
            QStringLiteral("word/") + targets.value(QString::fromUtf8(ref.node().attribute("r:id").value()));
        footers << allText(out(), part);
        EXPECT_EQ(remainingInstructions(out(), part), QStringList{QStringLiteral("PAGE")});
    }
    // The header has only values shared by the class and reads the same three times, whereas the
    // footer carries the pupil's first name.
    EXPECT_EQ(headers, QStringList(3, QStringLiteral("Grundschule Am Bach – Klasse 3a")));
    EXPECT_EQ(footers, (QStringList{QStringLiteral("Zeugnis von Jana – Seite 1"),
                                    QStringLiteral("Zeugnis von Can – Seite 1"),
                                    QStringLiteral("Zeugnis von Lan – Seite 1")}));

    // One footnote per report, merged; the separators stay.
    pugi::xml_document notes;
    parseEntry(notes, out(), QStringLiteral("word/footnotes.xml"));
    QSet<QString> noteIds;
    for (const auto& ref : doc.select_nodes("//w:footnoteReference")) {
        // The id in the text must lead to a note in footnotes.xml. If it does not, the test stops
        // before it reads the missing node.
        const std::string id = ref.node().attribute("w:id").value();
        noteIds.insert(QString::fromStdString(id));
        const auto note = notes.select_node(("/w:footnotes/w:footnote[@w:id='" + id + "']").c_str());
        ASSERT_TRUE(note) << id;
        EXPECT_EQ(paragraphTexts(note.node()).join(QString()),
                  QStringLiteral(" Beschluss der Klassenkonferenz vom 01.07.2026"));
    }
    // Three different ids show that the records do not share one note, which could hold the values
    // of one record only.
    EXPECT_EQ(noteIds.size(), 3);
    // Notes with a type are the separator lines and not footnotes of the text. They belong to the
    // document as a whole and must not be multiplied by the records.
    EXPECT_EQ(notes.select_nodes("/w:footnotes/w:footnote[@w:type]").size(), 2u);

    // An ordinary document: not a template, not a main document of a merge.
    pugi::xml_document types;
    parseEntry(types, out(), QStringLiteral("[Content_Types].xml"));
    EXPECT_STREQ(
        types.select_node("//*[@PartName='/word/document.xml']").node().attribute("ContentType").value(),
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    // A part must be both in the package and listed in the content types, or Word reports the file
    // as damaged. Targets with other endings are skipped because they need no entry of their own
    // here.
    for (const QString& target : targets) {
        if (!target.endsWith(QLatin1String(".xml")))
            continue;
        EXPECT_TRUE(packageEntries(out()).contains(QStringLiteral("word/") + target)) << target.toStdString();
        EXPECT_TRUE(types.select_node(("//*[@PartName='/word/" + target.toStdString() + "']").c_str()))
            << target.toStdString();
    }
    pugi::xml_document settings;
    parseEntry(settings, out(), QStringLiteral("word/settings.xml"));
    // The link to the data source has to go, while an unrelated setting must remain: the settings
    // are edited, not replaced.
    EXPECT_FALSE(settings.select_node("//w:mailMerge"));
    EXPECT_TRUE(settings.select_node("//w:defaultTabStop"));
}

TEST_F(TemplateMerge, TemplateSavedByLibreOffice) {
    const QString lo =
        testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/zeugnis-libreoffice.docx"));
    MergeTable data = reportData();
    // Two records are enough here and keep the expected text short.
    data.rows = {data.rows.at(0), data.rows.at(1)};
    ASSERT_EQ(mergeDocument(lo, data, out()).mergedRecords, 2);
    const QString text = allText(out());
    // The whole text is compared, so leftover field text, a missing paragraph or a repeated one
    // would show. Seite 1 appears in both records.
    EXPECT_EQ(text, QStringLiteral(
                        "Name: Meier, Jana|Klasse 3a, Schuljahr 2025 / 2026|Deutsch|gut|Seite 1|"
                        "Name: Öztürk, Can|Klasse 3a, Schuljahr 2025 / 2026|Deutsch|ausreichend|Seite 1"));
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // LibreOffice formats the field's runs; the result keeps the bold of the name.
    EXPECT_TRUE(doc.select_node("//w:r[w:t='Öztürk']/w:rPr/w:b"));
    const QMap<QString, QString> targets = relationships(out());
    QStringList headers;
    for (const auto& ref : doc.select_nodes("//w:sectPr/w:headerReference"))
        headers << allText(out(), QStringLiteral("word/") +
                                      targets.value(QString::fromUtf8(ref.node().attribute("r:id").value())));
    // The header contains the first name, so each section needs a merged header part of its own.
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Grundschule – Zeugnis von Jana"),
                                    QStringLiteral("Grundschule – Zeugnis von Can")}));
}

// LibreOffice opens the merged document and converts it to PDF. Registered only where
// LibreOffice is installed (it is not needed otherwise).
class LibreOfficeOpensMergedDocument : public ::testing::Test {
public:
    // Overrides the test body by hand, because the class is registered at run time and not through
    // a TEST macro. It does not share the fixture above, so it sets the locale and zips the
    // template itself.
    void TestBody() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        testsupport::TempDir dir;
        const QString tpl = dir.file(QStringLiteral("vorlage.docx"));
        const QString out = dir.file(QStringLiteral("Zeugnisse.docx"));
        zipFolder(
            testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/zeugnis-vorlage")),
            tpl);
        mergeDocument(tpl, reportData(), out);
        QProcess soffice;
        // The user profile lies in the temporary folder, so the run does not touch the user's own
        // profile and is not held up by a LibreOffice that is already open. The PDF goes to the
        // same folder and takes its name from the input.
        soffice.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                      {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                       QStringLiteral("--outdir"), dir.path(), out});
        ASSERT_TRUE(soffice.waitForFinished(90000));
        EXPECT_EQ(soffice.exitCode(), 0) << soffice.readAllStandardError().toStdString();
        QFile pdf(dir.file(QStringLiteral("Zeugnisse.pdf")));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << soffice.readAllStandardOutput().toStdString();
        // Read as Latin-1, each byte becomes one character and the page objects can be counted in
        // the text. The pattern wants a character other than s after /Page, so the /Pages nodes of
        // the page tree are not counted. Three records of two pages make 6.
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // Two pages per report: each record begins on a page of its own.
        EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
                  6);
    }
};

// Runs while global objects are set up, before main, because GoogleTest wants tests registered
// before they are run. Without soffice it returns early and the test does not appear in the list
// at all, not even as skipped. The constant exists to trigger this call.
const bool registered = [] {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        return false;
    ::testing::RegisterTest("LibreOffice", "ConvertsTheMergedDocumentToPdf", nullptr, nullptr, __FILE__,
                            __LINE__,
                            []() -> ::testing::Test* { return new LibreOfficeOpensMergedDocument; });
    return true;
}();

} // namespace
