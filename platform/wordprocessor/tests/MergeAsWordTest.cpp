// Field forms that templates written in Word (by hand, with AutoFormat on) and by peer merge
// libraries use, merged as Word merges them.
#include "platform/spreadsheet/Workbook.h"
#include "platform/wordprocessor/Automation.h"
#include "platform/wordprocessor/DocumentTitle.h"
#include "platform/wordprocessor/FieldFormula.h"
#include "platform/wordprocessor/MergeEngine.h"
#include "platform/wordprocessor/PdfExport.h"
#include "platform/wordprocessor/WordApplication.h"
#include "testsupport/TestSupport.h"

#include "DocxTestSupport.h"
#include "WordXmlTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <testsupport/TestSupport.h>

using namespace platform::word;
using namespace wordtest;

namespace {

MergeTable classOf2() {
    return table(QStringLiteral("Vorname;Geschlecht;Neue_Klasse;Bemerkung;Schnitt"),
                 {QStringLiteral("Anna;W;4;;1,75"), QStringLiteral("Ben;M;3;fleißig;2")});
}

QString mergeField(const QString& name) {
    return wordxmltest::field(wordxmltest::instr(QStringLiteral(" MERGEFIELD %1 ").arg(name)));
}

// A complex field with nested fields in its instruction and a stored result, as Word saves it.
QString storedField(const QString& instruction, const QString& stored) {
    return wordxmltest::begin() + instruction + wordxmltest::separate() + run(stored) + wordxmltest::end();
}

QString peerFixture(const QString& name) {
    return testsupport::sourcePath(QStringLiteral("platform/wordprocessor/tests/data/peer/") + name);
}

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The data workbook of classOf2() as the report dialog saves it.
void writeWorkbook(const QString& path) {
    const MergeTable data = classOf2();
    platform::sheet::Workbook book = platform::sheet::Workbook::create();
    platform::sheet::Worksheet& sheet = book.worksheet(1);
    book.renameSheet(sheet, QStringLiteral("Tabelle1"));
    sheet.setTextFormat(true);
    for (int c = 0; c < data.headings.size(); ++c)
        sheet.setCell(1, c + 1, data.headings[c]);
    for (int r = 0; r < data.rows.size(); ++r)
        for (int c = 0; c < data.headings.size(); ++c)
            sheet.setCell(r + 2, c + 1, data.value(r, c).toString());
    book.saveAs(path);
}

// Merges a template through the object model as the report add-on does; returns the merged
// document's path.
QString mergeThroughWord(const QString& templ, const QString& workbook) {
    DispatchPtr word = createWordApplication();
    const QVariant doc =
        toDispatch(word->call(QStringLiteral("documents")))->call(QStringLiteral("open"), {templ});
    QVariantList args;
    for (int a = 1; a <= 16; ++a)
        args << (a == 1    ? QVariant(workbook)
                 : a == 14 ? QVariant(QStringLiteral("SELECT * FROM `Tabelle1$`"))
                           : omitted());
    DispatchPtr mailMerge = toDispatch(
        toDispatch(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("MailMerge")));
    mailMerge->call(QStringLiteral("OpenDataSource"), args);
    mailMerge->call(QStringLiteral("Execute"), {false});
    const QString merged =
        toDispatch(word->call(QStringLiteral("ActiveDocument")))->call(QStringLiteral("FullName")).toString();
    toDispatch(toDispatch(word->call(QStringLiteral("documents")))->call(QStringLiteral("item"), {doc}))
        ->call(QStringLiteral("close"), {0, omitted(), omitted()});
    return merged;
}

class MergeAsWordTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QString merge(const QString& body, const QString& settings = {}) {
        writeSimpleTemplate(tpl(), body, {}, settings);
        mergeDocument(tpl(), classOf2(), out());
        return allText(out());
    }
    QString tpl() const { return dir.file(QStringLiteral("vorlage.docx")); }
    QString out() const { return dir.file(QStringLiteral("ergebnis.docx")); }
    testsupport::TempDir dir;
};

} // namespace

// Each case is one paragraph; the merged text shows both records, Anna's then Ben's.
TEST_F(MergeAsWordTest, PeerTemplateFieldsMergeAsWordDoes) {
    using namespace wordxmltest;
    const auto ifGender = [](const QString& afterField) {
        return para(field(instr(QStringLiteral(" IF ")) + mergeField(QStringLiteral("Geschlecht")) +
                          instr(afterField)));
    };
    const struct {
        const char* name;
        QString body;
        QString text;
    } cases[] = {
        // Quotes as Word's AutoFormat types them, and the mix the issue reports.
        {"curly “W”", ifGender(QStringLiteral(" = “W” “Schülerin” “Schüler” ")),
         QStringLiteral("Schülerin|Schüler")},
        {"closing ”W”", ifGender(QStringLiteral(" = ”W” ”Schülerin” ”Schüler” ")),
         QStringLiteral("Schülerin|Schüler")},
        {"German „W“", ifGender(QStringLiteral(" = „W“ „Schülerin“ „Schüler“ ")),
         QStringLiteral("Schülerin|Schüler")},
        {"mixed “W\"", ifGender(QStringLiteral(" = “W\" \"Schülerin\" \"Schüler\" ")),
         QStringLiteral("Schülerin|Schüler")},
        {"simple field with curly quotes", para(simpleField(QStringLiteral(" IF 1 = 1 “ja” “nein” "))),
         QStringLiteral("ja|ja")},
        // The operator touching its operands.
        {"{ MERGEFIELD G }= \"W\"", ifGender(QStringLiteral("= \"W\" \"Schülerin\" \"Schüler\" ")),
         QStringLiteral("Schülerin|Schüler")},
        {"{ MERGEFIELD G }=\"W\"", ifGender(QStringLiteral("=\"W\" \"Schülerin\" \"Schüler\" ")),
         QStringLiteral("Schülerin|Schüler")},
        {"{ MERGEFIELD G }<>“W”", ifGender(QStringLiteral("<>“W” “Schüler” “Schülerin” ")),
         QStringLiteral("Schülerin|Schüler")},
        {"IF 2>=1", para(simpleField(QStringLiteral(" IF 2>=1 \"ja\" \"nein\" "))), QStringLiteral("ja|ja")},
        // Formulas are computed for each record, not printed with the template's old result.
        {"{ = { MERGEFIELD Neue_Klasse } + 1 }",
         para(storedField(instr(QStringLiteral(" = ")) + mergeField(QStringLiteral("Neue_Klasse")) +
                              instr(QStringLiteral(" + 1 ")),
                          QStringLiteral("1"))),
         QStringLiteral("5|4")},
        {"formula with a number picture",
         para(storedField(instr(QStringLiteral(" =")) + mergeField(QStringLiteral("Schnitt")) +
                              instr(QStringLiteral("*2 \\# \"0,0\" ")),
                          QStringLiteral("0,0"))),
         QStringLiteral("3,5|4,0")},
        {"formula with functions",
         para(simpleField(QStringLiteral(" = ROUND(MAX(1,25;2,5;0)/2; 1) "), QStringLiteral("9"))),
         QStringLiteral("1,3|1,3")},
        {"formula over a text of the data",
         para(storedField(instr(QStringLiteral(" = ")) + mergeField(QStringLiteral("Vorname")) +
                              instr(QStringLiteral(" + 1 ")),
                          QStringLiteral("1"))),
         QStringLiteral("!Syntaxfehler|!Syntaxfehler")},
        {"formula divides by zero", para(simpleField(QStringLiteral(" = 1/0 "), QStringLiteral("9"))),
         QStringLiteral("!Division durch Null|!Division durch Null")},
        // REF of a bookmark that SET fills from the record.
        {"{ SET Klasse { MERGEFIELD Neue_Klasse } }{ REF Klasse }",
         para(storedField(instr(QStringLiteral(" SET Klasse ")) + mergeField(QStringLiteral("Neue_Klasse")),
                          QStringLiteral("")) +
              run(QStringLiteral("Klasse ")) +
              complexField(QStringLiteral(" REF Klasse \\h "), QStringLiteral("1"))),
         QStringLiteral("Klasse 4|Klasse 3")},
        {"bookmark name alone and in a formula",
         para(storedField(instr(QStringLiteral(" SET Stufe ")) + mergeField(QStringLiteral("Neue_Klasse")),
                          QString()) +
              complexField(QStringLiteral(" Stufe "), QStringLiteral("1")) + run(QStringLiteral("/")) +
              complexField(QStringLiteral(" = Stufe * 10 "), QStringLiteral("10"))),
         QStringLiteral("4/40|3/30")},
        {"a field type is no bookmark name",
         para(storedField(instr(QStringLiteral(" SET Title ")) + mergeField(QStringLiteral("Neue_Klasse")),
                          QString()) +
              complexField(QStringLiteral(" TITLE "), QStringLiteral("Zeugnis"))),
         QStringLiteral("Zeugnis|Zeugnis")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge(c.body), c.text);
        EXPECT_TRUE(remainingInstructions(out()).filter(QStringLiteral("MERGEFIELD")).isEmpty());
    }
}

// A header reads what SET fields of its record's body set.
TEST_F(MergeAsWordTest, HeadersReadTheBookmarksTheirRecordSets) {
    using namespace wordxmltest;
    const QString body =
        para(storedField(instr(QStringLiteral(" SET Klasse ")) + mergeField(QStringLiteral("Neue_Klasse")),
                         QString()) +
             mergeField(QStringLiteral("Vorname")));
    const QString header = para(run(QStringLiteral("Klasse ")) +
                                complexField(QStringLiteral(" REF Klasse "), QStringLiteral("alt")));
    writeSimpleTemplate(tpl(), body, header);
    mergeDocument(tpl(), classOf2(), out());
    EXPECT_EQ(allText(out()), QStringLiteral("Anna|Ben"));
    QStringList headers;
    for (const QString& part : packageEntries(out()))
        if (part.startsWith(QLatin1String("word/header")))
            headers << allText(out(), part);
    headers.sort();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Klasse 3"), QStringLiteral("Klasse 4")}));
}

// What the merge cannot compute stays a field for the word processor: page arithmetic and table
// cells keep their instructions (with the merged values put in).
TEST_F(MergeAsWordTest, FormulasOfPagesAndCellsStayFields) {
    using namespace wordxmltest;
    const QString body = para(storedField(instr(QStringLiteral(" = ")) +
                                              complexField(QStringLiteral(" PAGE "), QStringLiteral("1")) +
                                              instr(QStringLiteral(" - 1 + 1 ")),
                                          QStringLiteral("1")) +
                              complexField(QStringLiteral(" = SUM(ABOVE) "), QStringLiteral("7")));
    // The nested PAGE keeps its own result inside the formula's code, before the formula's.
    EXPECT_EQ(merge(body), QStringLiteral("117|117"));
    const QStringList kept = remainingInstructions(out());
    EXPECT_EQ(kept.filter(QStringLiteral("PAGE")).size(), 2);
    EXPECT_EQ(kept.filter(QStringLiteral("SUM(ABOVE)")).size(), 2);
}

// A paragraph of merge fields that all come out empty is left out, unless the template's merge
// settings keep blank lines; a paragraph with anything else in it stays.
TEST_F(MergeAsWordTest, BlankLinesOfEmptyMergeFieldsAreLeftOut) {
    const QString remark = para(mergeField(QStringLiteral("Bemerkung")));
    const QString start = para(run(QStringLiteral("Anfang")));
    const QString finish = para(run(QStringLiteral("Ende")));
    const struct {
        const char* name;
        QString body;
        QString settings;
        QString text;
    } cases[] = {
        {"empty remark", start + remark + finish, {}, QStringLiteral("Anfang|Ende|Anfang|fleißig|Ende")},
        {"two empty fields",
         start +
             para(mergeField(QStringLiteral("Bemerkung")) +
                  simpleField(QStringLiteral(" MERGEFIELD Bemerkung "))) +
             finish,
         {},
         QStringLiteral("Anfang|Ende|Anfang|fleißigfleißig|Ende")},
        // A copy followed by another one ends its section in a paragraph; after static text that
        // is a paragraph of its own.
        {"last paragraph of the copy", start + remark, {}, QStringLiteral("Anfang||Anfang|fleißig")},
        {"text beside the field",
         start + para(run(QStringLiteral("Bemerkung: ")) + mergeField(QStringLiteral("Bemerkung"))),
         {},
         QStringLiteral("Anfang|Bemerkung: |Anfang|Bemerkung: fleißig")},
        {"an IF is no merge field",
         start + para(wordxmltest::field(wordxmltest::instr(QStringLiteral(" IF 1 = 2 \"x\" \"\" ")))) +
             finish,
         {},
         QStringLiteral("Anfang||Ende|Anfang||Ende")},
        {"blank lines kept by the settings", start + remark + finish,
         QStringLiteral("<w:mailMerge><w:mainDocumentType w:val=\"formLetters\"/><w:doNotSuppressBlankLines/>"
                        "</w:mailMerge>"),
         QStringLiteral("Anfang||Ende|Anfang|fleißig|Ende")},
        {"only paragraph of a table cell",
         QStringLiteral("<w:tbl><w:tr><w:tc><w:tcPr/>%1</w:tc></w:tr></w:tbl>").arg(remark) + finish,
         {},
         QStringLiteral("|Ende|fleißig|Ende")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge(c.body, c.settings), c.text);
    }
}

TEST(FieldFormula, ExpressionsAsWordComputesThem) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto bookmark = [](const QString& name) -> std::optional<double> {
        if (name.compare(QLatin1String("Klasse"), Qt::CaseInsensitive) == 0)
            return 4;
        return std::nullopt;
    };
    const struct {
        const char* text;
        const QLocale* locale;
        FormulaResult::Kind kind;
        double value;
    } cases[] = {
        {"4 + 1", &german, FormulaResult::Value, 5},
        {" + 1", &german, FormulaResult::Value, 1},
        {"2 + 3 * 4 ^ 2", &german, FormulaResult::Value, 50},
        {"(2 + 3) * 4", &german, FormulaResult::Value, 20},
        {"-2^2", &german, FormulaResult::Value, 4},
        {"1,5 * 2", &german, FormulaResult::Value, 3},
        {"1.5 * 2", &german, FormulaResult::Value, 3},
        {"MAX(1,5; 2)", &german, FormulaResult::Value, 2},
        {"MAX(1.5, 2)", &english, FormulaResult::Value, 2},
        {"50%", &german, FormulaResult::Value, 0.5},
        {"klasse + 1", &german, FormulaResult::Value, 5},
        {"IF(Klasse > 3; 10; 20)", &german, FormulaResult::Value, 10},
        {"AND(1; NOT(0)) + OR(0; FALSE) + TRUE", &german, FormulaResult::Value, 2},
        {"MOD(7; 3) + INT(2,7) + ABS(-1) + SIGN(-3)", &german, FormulaResult::Value, 3},
        {"SUM(1; 2; 3) + AVERAGE(2; 4) + PRODUCT(2; 3) + COUNT(7; 8) + MIN(4; -1)", &german,
         FormulaResult::Value, 16},
        {"DEFINED(Klasse) + DEFINED(Unbekannt)", &german, FormulaResult::Value, 1},
        {"3 = 3", &german, FormulaResult::Value, 1},
        {"3 <> 3", &german, FormulaResult::Value, 0},
        {"Unbekannt + 1", &german, FormulaResult::Unknown, 0},
        {"SUM(ABOVE)", &german, FormulaResult::Unknown, 0},
        {"A1 * 2", &german, FormulaResult::Unknown, 0},
        {"4 +", &german, FormulaResult::SyntaxError, 0},
        {"(4", &german, FormulaResult::SyntaxError, 0},
        {"4 4", &german, FormulaResult::SyntaxError, 0},
        {"", &german, FormulaResult::SyntaxError, 0},
        {"1 / (2 - 2)", &german, FormulaResult::ZeroDivide, 0},
        {"MOD(1; 0)", &german, FormulaResult::ZeroDivide, 0},
        {"ROUND(2,5; 0) + ROUND(14; -1)", &german, FormulaResult::Value, 13},
        {"ABS(1; 2)", &german, FormulaResult::SyntaxError, 0},
        {"IF(1; 2)", &german, FormulaResult::SyntaxError, 0},
        {"SUM()", &german, FormulaResult::SyntaxError, 0},
        {"NOCHWAS()", &german, FormulaResult::SyntaxError, 0},
        {"NOCHWAS(1)", &german, FormulaResult::Unknown, 0},
        {"DEFINED(1 / 0) + DEFINED(SUM(ABOVE)) + 1", &german, FormulaResult::Value, 1},
        {"DEFINED(4 +)", &german, FormulaResult::SyntaxError, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FormulaResult result = evaluateFormula(QString::fromUtf8(c.text), *c.locale, bookmark);
        EXPECT_EQ(result.kind, c.kind);
        if (c.kind == FormulaResult::Value) {
            EXPECT_DOUBLE_EQ(result.value, c.value);
        }
    }
    // Nesting is bounded: a hostile formula ends in an error, not in a crash.
    EXPECT_EQ(evaluateFormula(QString(100000, QLatin1Char('(')) + QLatin1Char('1'), german, bookmark).kind,
              FormulaResult::SyntaxError);
    EXPECT_EQ(evaluateFormula(QString(100000, QLatin1Char('-')) + QLatin1Char('1'), german, bookmark).kind,
              FormulaResult::SyntaxError);
}

// Templates as LibreOffice writes them (Word document and Writer template) and a Word template
// (.dotx) are accepted and merged; a merged document without properties gets its title, and its
// PDF shows the blank line left out.
TEST_F(MergeAsWordTest, TemplatesOfEveryKindMergeAndPrint) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    const QString workbook = dir.file(QStringLiteral("Steuerdatei.xlsx"));
    writeWorkbook(workbook);
    setOpenMergedDocuments(false);
    const auto restore = qScopeGuard([] { setOpenMergedDocuments(true); });

    const QString lo = dir.file(QStringLiteral("LibreOffice.docx"));
    ASSERT_TRUE(QFile::copy(peerFixture(QStringLiteral("peer-libreoffice.docx")), lo));
    const QString mergedLo = mergeThroughWord(lo, workbook);
    EXPECT_EQ(allText(mergedLo), QStringLiteral("Name: Anna|Ende|Name: Ben|fleißig|Ende"));

    const QString ott = dir.file(QStringLiteral("Vorlage.ott"));
    ASSERT_TRUE(QFile::copy(peerFixture(QStringLiteral("peer-libreoffice.ott")), ott));
    const QString mergedOtt = mergeThroughWord(ott, workbook);
    EXPECT_EQ(QFileInfo(mergedOtt).fileName(), QStringLiteral("Steuerdatei - Vorlage.odt"));
    EXPECT_EQ(packageEntries(mergedOtt).first(), QStringLiteral("mimetype"));
    EXPECT_EQ(packageEntry(mergedOtt, QStringLiteral("mimetype")),
              QByteArray("application/vnd.oasis.opendocument.text"));
    pugi::xml_document manifest;
    parseEntry(manifest, mergedOtt, QStringLiteral("META-INF/manifest.xml"));
    EXPECT_STREQ(manifest.document_element()
                     .find_child_by_attribute("manifest:file-entry", "manifest:full-path", "/")
                     .attribute("manifest:media-type")
                     .value(),
                 "application/vnd.oasis.opendocument.text");
    const QString content = QString::fromUtf8(packageEntry(mergedOtt, QStringLiteral("content.xml")));
    EXPECT_TRUE(content.contains(QStringLiteral("Anna")) && content.contains(QStringLiteral("fleißig")));

    // A Word template written by the test, without document properties.
    const QString dotx = dir.file(QStringLiteral("Zeugnis.dotx"));
    writeSimpleTemplate(
        dotx, para(run(QStringLiteral("Anfang"))) + para(mergeField(QStringLiteral("Bemerkung"))) +
                  para(run(QStringLiteral("Zeugnis für ")) + mergeField(QStringLiteral("Vorname"))));
    {
        // Saved as a template, its main part is a template's.
        QMap<QString, QByteArray> parts;
        for (const QString& name : packageEntries(dotx))
            parts.insert(name, packageEntry(dotx, name));
        parts[QStringLiteral("[Content_Types].xml")].replace("wordprocessingml.document.main+xml",
                                                             "wordprocessingml.template.main+xml");
        writePackage(dotx, parts);
    }
    ASSERT_FALSE(packageEntries(dotx).contains(QStringLiteral("docProps/core.xml")));
    const QString mergedDotx = mergeThroughWord(dotx, workbook);
    EXPECT_EQ(QFileInfo(mergedDotx).fileName(), QStringLiteral("Steuerdatei - Zeugnis.docx"));
    setDocumentTitle(mergedDotx, QStringLiteral("Zeugnisse Klasse 3a – Zeugnis"));
    pugi::xml_document core;
    parseEntry(core, mergedDotx, QStringLiteral("docProps/core.xml"));
    EXPECT_STREQ(core.document_element().child_value("dc:title"), "Zeugnisse Klasse 3a – Zeugnis");
    EXPECT_TRUE(
        packageEntry(mergedDotx, QStringLiteral("[Content_Types].xml")).contains("/docProps/core.xml"));
    EXPECT_TRUE(packageEntry(mergedDotx, QStringLiteral("_rels/.rels")).contains("metadata/core-properties"));
    // A second title replaces the first in the part made now.
    setDocumentTitle(mergedDotx, QStringLiteral("Zeugnisse"));
    parseEntry(core, mergedDotx, QStringLiteral("docProps/core.xml"));
    EXPECT_STREQ(core.document_element().child_value("dc:title"), "Zeugnisse");
    EXPECT_EQ(QString::fromUtf8(packageEntry(mergedDotx, QStringLiteral("[Content_Types].xml")))
                  .count(QStringLiteral("/docProps/core.xml")),
              1);

    const QString pdf = exportPdf(mergedDotx);
    EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Zeugnisse")));
    QStringList pages = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(u'\f');
    pages.removeLast();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Anfang"), QStringLiteral("Zeugnis für Anna")}));
    EXPECT_EQ(pages[1].split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Anfang"), QStringLiteral("fleißig"),
                           QStringLiteral("Zeugnis für Ben")}));
}
