/*
 * Runs mergeDocument on small .docx templates built in a temporary folder, then opens the
 * resulting package and checks its XML. A test composes WordprocessingML strings, writes them as a
 * template, merges it with a MergeTable of German sample data and compares paragraph text, field
 * instructions or single parts with expected values. In the expected texts a vertical bar
 * separates paragraphs, so an extra or lost paragraph fails a test as surely as a wrong word.
 * Template, output and temporary folder belong to the fixture, while the default locale it sets is
 * shared by the whole process. The parameterised suites run one body per case for field switches
 * and IF operators; the other tests cover sections, headers, bookmarks, notes and failed merges.
 */
#include "platform/wordprocessor/MergeEngine.h"
#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/BookmarkCopies.h"

#include "DocxTestSupport.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <gtest/gtest.h>
#include <testsupport/TestSupport.h>

using namespace platform::word;
using namespace wordtest;

namespace {

class MergeEngineTest : public ::testing::Test {
protected:
    // Number and date expectations such as "2,50", "3. Juli 2025" and "Donnerstag" hold only for
    // German. The default locale is process-wide and is not put back afterwards, so tests that run
    // later in the same process see it too.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    // Merges a one-paragraph template and returns the text of the output's body.
    QString mergeBody(const QString& body, const MergeTable& data) {
        // Each call writes template and output again under the same names, so a test may call this
        // in a loop, and afterwards out() holds the result of the last call only.
        writeSimpleTemplate(tpl(), body);
        mergeDocument(tpl(), data, out());
        return allText(out());
    }

    QString tpl() const { return dir.file(QStringLiteral("vorlage.docx")); }
    QString out() const { return dir.file(QStringLiteral("ergebnis.docx")); }
    // googletest builds a new fixture object for each test, so each one gets its own folder and no
    // output of an earlier test can satisfy a check.
    testsupport::TempDir dir;
};

// The shared sample data, with semicolons between cells because the grade 2,5 contains a comma.
// Tests rely on the row order: row 0 is W, row 1 is M, and row 2 has an empty Note and Datum. The
// umlaut in the second name shows up encoding mistakes in both body and headers.
MergeTable pupils() {
    return table(QStringLiteral("Name;Vorname;Geschlecht;Note;Datum"),
                 {QStringLiteral("Meier;Jana;W;2,5;03.07.2025"), QStringLiteral("Öztürk;Can;M;1;15.01.2026"),
                  QStringLiteral("Abel;Lea;W;;")});
}

TEST_F(MergeEngineTest, OneSectionPerRecordWithMergedHeaders) {
    // Mixes both ways of storing a field, the simple element and the run sequence with begin,
    // separate and end. The doubled blank before Name must not matter, and PAGE is not a merge
    // field, so it has to survive with its stored result "1".
    const QString body =
        para(run(QStringLiteral("Zeugnis für ")) + simpleField(QStringLiteral(" MERGEFIELD Vorname ")) +
             run(QStringLiteral(" ")) + complexField(QStringLiteral(" MERGEFIELD  Name ")) +
             complexField(QStringLiteral(" PAGE "), QStringLiteral("1"))) +
        para(run(QStringLiteral("Zweiter Absatz")));
    // The field says "name" but the column is "Name": the header texts expected below come out
    // only if columns are matched without regard to case.
    const QString header =
        para(run(QStringLiteral("Kopf: ")) + complexField(QStringLiteral(" MERGEFIELD name ")));
    writeSimpleTemplate(tpl(), body, header);
    const MergeResult result = mergeDocument(tpl(), pupils(), out());
    EXPECT_EQ(result.mergedRecords, 3);

    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // The "1" at the end of each expected text is the stored result of the PAGE field, not merged
    // data.
    const QStringList texts = paragraphTexts(doc.document_element());
    EXPECT_EQ(
        texts.filter(QStringLiteral("Zeugnis für ")),
        (QStringList{QStringLiteral("Zeugnis für Jana Meier1"), QStringLiteral("Zeugnis für Can Öztürk1"),
                     QStringLiteral("Zeugnis für Lea Abel1")}));
    // Guillemets enclose the placeholder in a merge field's old result, as in «Name». One left
    // over means that an old result was not replaced.
    EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral("«")));
    // PAGE stays a field; no merge field is left.
    EXPECT_EQ(remainingInstructions(out()),
              (QStringList{QStringLiteral("PAGE"), QStringLiteral("PAGE"), QStringLiteral("PAGE")}));

    // Sections: two inside the last paragraph of a record, the last one in the body.
    const auto inner = doc.select_nodes("/w:document/w:body/w:p/w:pPr/w:sectPr");
    const auto last = doc.select_nodes("/w:document/w:body/w:sectPr");
    // Three records give three sections: 3 - 1 = 2 breaks inside paragraphs and one section
    // element directly in the body.
    ASSERT_EQ(inner.size(), 2u);
    ASSERT_EQ(last.size(), 1u);
    // WordprocessingML wants the body's own section properties as its last child, so nothing may
    // be appended after them.
    EXPECT_FALSE(doc.select_node("/w:document/w:body/w:sectPr/following-sibling::*"));
    for (const auto& s : doc.select_nodes("//w:sectPr"))
        EXPECT_STREQ(s.node().child("w:type").attribute("w:val").value(), "nextPage");

    // Each section refers to its own header, merged with its record.
    pugi::xml_document rels;
    parseEntry(rels, out(), QStringLiteral("word/_rels/document.xml.rels"));
    QSet<QString> ids;
    QMap<QString, QString> targets;
    for (pugi::xml_node rel : rels.document_element().children("Relationship")) {
        const QString id = QString::fromUtf8(rel.attribute("Id").value());
        // The map below would silently overwrite a repeated id, so duplicates have to be caught
        // before the insert.
        EXPECT_FALSE(ids.contains(id)) << "duplicate id " << id.toStdString();
        ids.insert(id);
        targets.insert(id, QString::fromUtf8(rel.attribute("Target").value()));
    }
    pugi::xml_document types;
    parseEntry(types, out(), QStringLiteral("[Content_Types].xml"));
    QStringList headerTexts;
    for (const auto& ref : doc.select_nodes("//w:sectPr/w:headerReference")) {
        const QString target = targets.value(QString::fromUtf8(ref.node().attribute("r:id").value()));
        // An id without a relationship yields an empty string here. Stopping at once avoids
        // reading a part that does not exist.
        ASSERT_FALSE(target.isEmpty());
        headerTexts << allText(out(), QStringLiteral("word/") + target);
        // Relationship targets are relative to the word folder, while the content type list names
        // parts by their absolute path in the package, hence the different prefixes.
        const std::string override = "/word/" + target.toStdString();
        EXPECT_TRUE(types.select_node(("//*[@PartName='" + override + "']").c_str())) << override;
    }
    EXPECT_EQ(headerTexts, (QStringList{QStringLiteral("Kopf: Meier"), QStringLiteral("Kopf: Öztürk"),
                                        QStringLiteral("Kopf: Abel")}));

    // The package holds only what it uses: the template's own header is gone with its
    // relationship and content type, and no part of the package keeps a merge field.
    EXPECT_EQ(targets.size(), 3);
    for (const QString& target : targets)
        EXPECT_TRUE(packageEntries(out()).contains(QStringLiteral("word/") + target)) << target.toStdString();
    for (const QString& entry : packageEntries(out())) {
        if (entry.startsWith(QStringLiteral("word/header"))) {
            // mid(5) cuts off "word/", which has five characters, so that the entry name compares
            // with a relative target.
            EXPECT_TRUE(targets.values().contains(entry.mid(5))) << entry.toStdString();
        }
        EXPECT_FALSE(packageEntry(out(), entry).contains("MERGEFIELD")) << entry.toStdString();
    }
    // Counts the declared header parts. The loop above proves that the three used ones are listed;
    // this proves that no entry for the template's header is left beside them.
    EXPECT_EQ(types.select_nodes("//*[contains(@PartName, 'header')]").size(), 3u);
}

// Bookmark names have to be unique in a document, so copying the body per record needs new names,
// and the fields pointing to them must follow. The header holds no merge field, yet it still needs
// one copy per record because its PAGEREF differs from record to record.
TEST_F(MergeEngineTest, EachRecordHasItsOwnBookmarksAndItsFieldsReferToThem) {
    // "Seite { = { PAGE } - { PAGEREF Anfang } + 1 }" in a header without merge fields: each
    // record's header must count from that record's first page.
    const QString body =
        QStringLiteral(R"(<w:p><w:bookmarkStart w:id="7" w:name="Anfang"/><w:bookmarkEnd w:id="7"/>)") +
        simpleField(QStringLiteral(" MERGEFIELD Name ")) + QStringLiteral("</w:p>") +
        para(simpleField(QStringLiteral(" REF anfang \\h ")) +
             simpleField(QStringLiteral(" QUOTE \"Anfang\" "), QStringLiteral("Anfang")) +
             simpleField(QStringLiteral(" QUOTE „Am Anfang war“ "), QStringLiteral("Anfang")));
    const QString header = para(simpleField(QStringLiteral(" PAGEREF Anfang "), QStringLiteral("1")));
    writeSimpleTemplate(tpl(), body, header);
    mergeDocument(tpl(), pupils(), out());

    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    QStringList names;
    for (const auto& b : doc.select_nodes("//w:bookmarkStart"))
        names << QString::fromUtf8(b.node().attribute("w:name").value());
    // The first record keeps the original name; record 2 gets the suffix _2 and record 3 the
    // suffix _3.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Anfang"), QStringLiteral("Anfang_2"),
                                  QStringLiteral("Anfang_3")}));
    // References follow their record's copy; quoted text (also in typographic quotes) is text,
    // not a bookmark.
    EXPECT_EQ(remainingInstructions(out()),
              (QStringList{QStringLiteral("REF anfang \\h"), QStringLiteral("QUOTE \"Anfang\""),
                           QStringLiteral("QUOTE „Am Anfang war“"), QStringLiteral("REF Anfang_2 \\h"),
                           QStringLiteral("QUOTE \"Anfang\""), QStringLiteral("QUOTE „Am Anfang war“"),
                           QStringLiteral("REF Anfang_3 \\h"), QStringLiteral("QUOTE \"Anfang\""),
                           QStringLiteral("QUOTE „Am Anfang war“")}));
    // Headers are compared in the order of the sections: section to relationship id, id to target,
    // target to the instructions inside that part.
    pugi::xml_document rels;
    parseEntry(rels, out(), QStringLiteral("word/_rels/document.xml.rels"));
    QStringList headers;
    for (const auto& ref : doc.select_nodes("//w:sectPr/w:headerReference")) {
        const std::string id = ref.node().attribute("r:id").value();
        const QString target = QString::fromUtf8(
            rels.select_node(("//*[@Id='" + id + "']").c_str()).node().attribute("Target").value());
        headers << remainingInstructions(out(), QStringLiteral("word/") + target);
    }
    EXPECT_EQ(headers, (QStringList{QStringLiteral("PAGEREF Anfang"), QStringLiteral("PAGEREF Anfang_2"),
                                    QStringLiteral("PAGEREF Anfang_3")}));
    // Word limits bookmark names to 40 characters. With a name of 40 and the suffix "_12" of 3,
    // the name is cut to 37 so that the whole stays at 40; adding the suffix without cutting would
    // give 43.
    EXPECT_EQ(bookmarkNameForCopy(QString(40, QLatin1Char('x')), 12), QString(37, QLatin1Char('x')) + "_12");
}

// The keyword is split into "MERGE" and "FIELD", the column into "Na" and "me", and the Upper
// switch stands in the next paragraph. The instruction can be read only after all pieces up to the
// separator are joined.
TEST_F(MergeEngineTest, InstructionSplitOverRunsAndParagraphs) {
    // The way word processors store fields that were edited: every piece in a run of its own,
    // a paragraph boundary inside the field, formatting on the result run.
    const QString body = QStringLiteral(
        R"(<w:p><w:r><w:t xml:space="preserve">Name: </w:t></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
        R"(<w:r><w:instrText xml:space="preserve"> MERGE</w:instrText></w:r>)"
        R"(<w:r><w:instrText>FIELD</w:instrText></w:r><w:r><w:instrText xml:space="preserve">  Na</w:instrText></w:r><w:r><w:instrText>me</w:instrText></w:r></w:p>)"
        R"(<w:p><w:r><w:instrText xml:space="preserve"> \* Upper </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
        R"(<w:r><w:rPr><w:b/></w:rPr><w:t>«Name»</w:t></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t xml:space="preserve"> Ende</w:t></w:r></w:p>)");
    writeSimpleTemplate(tpl(), body);
    mergeDocument(tpl(), pupils(), out());
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    const QStringList texts = paragraphTexts(doc.document_element());
    // The field begins in one paragraph and ends in the next, and its result pulls both into one:
    // the text before the field, the result and " Ende" share a single paragraph.
    EXPECT_EQ(texts.filter(QStringLiteral("Name:")).value(0), QStringLiteral("Name: MEIER Ende"));
    // One such paragraph per record, so the joining works for each copy and not just the first.
    EXPECT_EQ(texts.filter(QStringLiteral("Name:")).size(), 3);
    // The result is bold like the old result run.
    const pugi::xpath_node bold = doc.select_node("//w:r[w:t='MEIER']/w:rPr/w:b");
    EXPECT_TRUE(bold);
    EXPECT_TRUE(remainingInstructions(out()).isEmpty());
}

// One field instruction and the text it must produce. Both are UTF-8 literals and are converted
// with fromUtf8 where they are used.
struct FieldCase {
    const char* instruction;
    const char* expected; // for the first record (Meier; Jana; W; 2,5; 03.07.2025)
};

// Adds the case parameter to the merge fixture, so the German locale and the temporary files apply
// here as well.
class MergeFieldSwitches : public MergeEngineTest, public ::testing::WithParamInterface<FieldCase> {};

// The brackets around the field make stray blanks or an extra paragraph visible in the comparison.
TEST_P(MergeFieldSwitches, FormatTheFirstRecord) {
    const QString body =
        para(run(QStringLiteral("[")) + complexField(QString::fromUtf8(GetParam().instruction)) +
             run(QStringLiteral("]")));
    MergeTable data = pupils();
    // One record gives one section, so the expected text needs no separator for further copies.
    data.rows = {data.rows.first()};
    EXPECT_EQ(mergeBody(body, data), QStringLiteral("[%1]").arg(QString::fromUtf8(GetParam().expected)))
        << GetParam().instruction;
}

// Keywords and column names ignore case, and a column may be quoted. Format switches apply in
// order: W becomes w by Lower and W again by FirstCap, while MERGEFORMAT leaves the text alone.
// The cell "2,5" is read with a decimal comma: "0,00" gives 2,50, and "0" gives 3, so a half is
// rounded up here and not to the even 2. In date pictures MMMM is the month's name and dddd the
// weekday; 3 July 2025 is a Thursday.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeFieldSwitches,
    ::testing::Values(FieldCase{" MERGEFIELD Name ", "Meier"}, FieldCase{" MERGEFIELD \"Name\" ", "Meier"},
                      FieldCase{" mergefield NAME \\* Upper ", "MEIER"},
                      FieldCase{" MERGEFIELD Name \\* Lower \\* MERGEFORMAT ", "meier"},
                      FieldCase{" MERGEFIELD Geschlecht \\* Lower \\* FirstCap ", "W"},
                      FieldCase{" MERGEFIELD Vorname \\b \"Liebe \" \\f \"!\" ", "Liebe Jana!"},
                      FieldCase{" MERGEFIELD Note \\# \"0,00\" ", "2,50"},
                      FieldCase{" MERGEFIELD Note \\# 0 ", "3"},
                      FieldCase{" MERGEFIELD Datum \\@ \"d. MMMM yyyy\" ", "3. Juli 2025"},
                      FieldCase{" MERGEFIELD Datum \\@ \"dddd, dd.MM.yy\" ", "Donnerstag, 03.07.25"},
                      FieldCase{" MERGEFIELD Datum \\@ dd.MM.yyyy ", "03.07.2025"},
                      FieldCase{" MERGEREC ", "1"}, FieldCase{" MERGESEQ ", "1"}));

TEST_F(MergeEngineTest, EmptyValueDropsBeforeAndAfterTexts) {
    MergeTable data = pupils();
    // Row 2 is the record without a grade. Neither "Note: " nor " Punkte" may appear around an
    // empty value, which leaves just the brackets.
    data.rows = {data.rows.at(2)};
    const QString body =
        para(run(QStringLiteral("[")) +
             complexField(QStringLiteral(" MERGEFIELD Note \\b \"Note: \" \\f \" Punkte\" ")) +
             run(QStringLiteral("]")));
    EXPECT_EQ(mergeBody(body, data), QStringLiteral("[]"));
}

TEST_F(MergeEngineTest, EveryKindOfLineEndIsOneBreak) {
    // A remark typed on Windows (CR LF), on Unix (LF) and an old Mac (CR): one break each.
    for (const char* value : {"Zeile 1\r\nZeile 2", "Zeile 1\nZeile 2", "Zeile 1\rZeile 2"}) {
        MergeTable data = table(QStringLiteral("Bemerkung"), {QStringLiteral("x")});
        // The value goes straight into the cell, replacing the placeholder "x", so the line end
        // reaches the merge exactly as written here.
        data.rows[0][0] = QString::fromUtf8(value);
        // CR LF is the delicate one: treating its two characters separately would give two breaks.
        // The failure message is percent-encoded because the three values would otherwise look
        // alike when printed.
        EXPECT_EQ(mergeBody(para(simpleField(QStringLiteral(" MERGEFIELD Bemerkung "))), data),
                  QStringLiteral("Zeile 1\nZeile 2"))
            << QString::fromUtf8(value).toUtf8().toPercentEncoding().constData();
    }
}

// A condition starts with the operator, because ifField puts the gender field in front of it as
// the left operand. forW and forM are the texts expected for rows 0 and 1 of pupils().
struct IfCase {
    const char* condition; // text between IF and the two results; {G} is the gender field
    const char* forW;
    const char* forM;
};

// Runs each condition against the same two records, so that every case shows its outcome for both
// genders.
class IfFields : public MergeEngineTest, public ::testing::WithParamInterface<IfCase> {};

// IF with a nested MERGEFIELD as operand: "{ IF { MERGEFIELD Geschlecht } = "W" "ja" "nein" }".
QString ifField(const QString& before, const QString& after) {
    return QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                          R"(<w:r><w:instrText xml:space="preserve"> IF </w:instrText></w:r>)") +
           complexField(QStringLiteral(" MERGEFIELD Geschlecht ")) +
           QStringLiteral(R"(<w:r><w:instrText xml:space="preserve">%1</w:instrText></w:r>)")
               .arg(before.toHtmlEscaped()) +
           after +
           QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>alt</w:t></w:r>)"
                          R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)");
}

TEST_P(IfFields, ChooseByGender) {
    const QString body =
        para(run(QStringLiteral("[")) + ifField(QString::fromUtf8(GetParam().condition), QString()) +
             run(QStringLiteral("]")));
    MergeTable data = pupils();
    // Keeps the W record and then the M record, in the order in which the expected text lists
    // them.
    data.rows = {data.rows.at(0), data.rows.at(1)};
    EXPECT_EQ(mergeBody(body, data),
              QStringLiteral("[%1]|[%2]")
                  .arg(QString::fromUtf8(GetParam().forW), QString::fromUtf8(GetParam().forM)))
        << GetParam().condition;
}

// W* matches any text starting with W, and ? matches exactly one character, so it is true for both
// records. Equality respects case: "w" fits neither W nor M, and both get "b". Order is
// alphabetical: M < "N" is true and W < "N" is false, hence "b" for W and "a" for M. A missing
// false text gives an empty result, and a quote escaped by a backslash stays part of the text.
INSTANTIATE_TEST_SUITE_P(
    Operators, IfFields,
    ::testing::Values(IfCase{" = \"W\" \"Schülerin\" \"Schüler\" ", "Schülerin", "Schüler"},
                      IfCase{" <> \"W\" \"Schüler\" \"Schülerin\" ", "Schülerin", "Schüler"},
                      IfCase{" = W Schülerin Schüler ", "Schülerin", "Schüler"},
                      IfCase{" = \"W*\" \"a\" \"b\" ", "a", "b"}, IfCase{" = \"?\" \"a\" \"b\" ", "a", "a"},
                      IfCase{" = \"w\" \"a\" \"b\" ", "b", "b"}, IfCase{" < \"N\" \"a\" \"b\" ", "b", "a"},
                      IfCase{" <= \"M\" \"a\" \"b\" ", "b", "a"}, IfCase{" > \"M\" \"a\" \"b\" ", "a", "b"},
                      IfCase{" >= \"W\" \"a\" \"b\" ", "a", "b"}, IfCase{" = \"W\" \"nur W\" ", "nur W", ""},
                      IfCase{" = \"W\" \"Sie sagt \\\"ja\\\"\" \"\" ", "Sie sagt \"ja\"", ""}));

// Compared as text, "10" would sort before "9" and give "text". "2,50" and 2.5 are equal only as
// numbers, which also requires reading both the decimal comma and the point.
TEST_F(MergeEngineTest, IfComparesNumbersAsNumbers) {
    const QString body = para(simpleField(QStringLiteral(" IF 10 > 9 \"zahl\" \"text\" ")) +
                              simpleField(QStringLiteral(" IF \"2,50\" = 2.5 \"gleich\" \"ungleich\" ")));
    // All three records give the same paragraph, so only the part before the first bar is
    // compared.
    EXPECT_EQ(mergeBody(body, pupils()).section(QLatin1Char('|'), 0, 0), QStringLiteral("zahlgleich"));
}

// The opening quote, the nested field and the rest of the quoted text are separate runs, so the
// true text has to be found across them without losing the runs it is made of.
TEST_F(MergeEngineTest, NestedFieldsInResultsKeepTheirFormatting) {
    // { IF { MERGEFIELD Geschlecht } = "W" "{ MERGEFIELD Vorname } ist Schülerin" "Schüler" }, the
    // true text bold as typed.
    const QString after =
        QStringLiteral(
            R"(<w:r><w:rPr><w:b/></w:rPr><w:instrText xml:space="preserve">"</w:instrText></w:r>)") +
        complexField(QStringLiteral(" MERGEFIELD Vorname ")) +
        QStringLiteral(
            R"(<w:r><w:rPr><w:b/></w:rPr><w:instrText xml:space="preserve"> ist Schülerin" "Schüler"</w:instrText></w:r>)");
    // before supplies the operator and the right operand; both result texts come from the runs in
    // after.
    const QString body = para(ifField(QStringLiteral(" = \"W\" "), after));
    MergeTable data = pupils();
    data.rows = {data.rows.at(0), data.rows.at(1)};
    writeSimpleTemplate(tpl(), body);
    mergeDocument(tpl(), data, out());
    // The nested field is part of the true text only, so the record with M shows "Schüler" and no
    // first name.
    EXPECT_EQ(allText(out()), QStringLiteral("Jana ist Schülerin|Schüler"));
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // The run is matched by its exact text with the leading blank, which must survive the cut
    // between the nested field and the closing quote.
    EXPECT_TRUE(doc.select_node("//w:r[w:t=' ist Schülerin']/w:rPr/w:b"));
}

TEST_F(MergeEngineTest, RecordSelectionFields) {
    MergeTable data = table(QStringLiteral("Name;Aktiv"),
                            {QStringLiteral("A;ja"), QStringLiteral("B;nein"), QStringLiteral("C;ja"),
                             QStringLiteral("D;ja"), QStringLiteral("E;ja")});
    // In the first case each copy uses up two records: A and B, C and D, then E, where NEXT finds
    // no further record and the second name stays empty. In the last case MERGESEQ counts copies
    // and MERGEREC gives the current record: after moving from C to D the second copy shows 2 and
    // 4. The third shows 3 and 5, so moving past the end leaves the record number at 5.
    struct Case {
        QString body;
        QString expected;
    } cases[] = {
        // Two records on one page: NEXT moves on inside the copy.
        {para(simpleField(QStringLiteral("MERGEFIELD Name")) + simpleField(QStringLiteral("NEXT")) +
              simpleField(QStringLiteral("MERGEFIELD Name"))),
         QStringLiteral("AB|CD|E")},
        {para(simpleField(QStringLiteral("SKIPIF {x} = nein")).replace(QStringLiteral("{x}"), QString()) +
              simpleField(QStringLiteral("MERGEFIELD Name"))),
         QString()},
        {para(simpleField(QStringLiteral("MERGEFIELD Name")) +
              simpleField(QStringLiteral("NEXTIF \"x\" = \"x\"")) +
              simpleField(QStringLiteral("MERGEFIELD Name")) + simpleField(QStringLiteral("MERGESEQ")) +
              simpleField(QStringLiteral("MERGEREC"))),
         QStringLiteral("AB12|CD24|E35")},
    };
    for (const Case& c : cases) {
        if (c.expected.isEmpty())
            continue;
        EXPECT_EQ(mergeBody(c.body, data), c.expected) << c.body.toStdString();
    }
    // SKIPIF with the condition on a nested field drops the record's copy.
    const QString skip =
        QStringLiteral(R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
                       R"(<w:r><w:instrText xml:space="preserve"> SKIPIF </w:instrText></w:r>)") +
        complexField(QStringLiteral(" MERGEFIELD Aktiv ")) +
        QStringLiteral(R"(<w:r><w:instrText xml:space="preserve"> = "nein" </w:instrText></w:r>)"
                       R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)") +
        simpleField(QStringLiteral("MERGEFIELD Name")) + simpleField(QStringLiteral("MERGESEQ")) +
        QStringLiteral("</w:p>");
    // B is dropped and does not count in the sequence: C follows as 2, not 3.
    EXPECT_EQ(mergeBody(skip, data), QStringLiteral("A1|C2|D3|E4"));
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // Five records but four sections: the skipped one must not leave an empty section, and so an
    // empty page, behind.
    EXPECT_EQ(doc.select_nodes("//w:sectPr").size(), 4u);
}

TEST_F(MergeEngineTest, FieldsInTablesAndTextBoxes) {
    // The cell frame has a single slot, filled once with fixed text and once with a merge field.
    const QString cell =
        QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>%1</w:tc>");
    const QString tableXml = QStringLiteral("<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol "
                                            "w:w=\"2000\"/></w:tblGrid><w:tr>") +
                             cell.arg(para(run(QStringLiteral("Deutsch")))) +
                             cell.arg(para(complexField(QStringLiteral(" MERGEFIELD Note ")))) +
                             QStringLiteral("</w:tr></w:tbl>");
    // A text box nests paragraphs inside a run of another paragraph, so fields must also be found
    // below run level. The v prefix is declared on the shape itself, which makes the fragment
    // independent of the namespaces on the template's root.
    const QString textBox = para(
        QStringLiteral(
            R"(<w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox><w:txbxContent>)") +
        para(run(QStringLiteral("Box: ")) + complexField(QStringLiteral(" MERGEFIELD Vorname "))) +
        QStringLiteral("</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"));
    // How the expected text comes about: the paragraph holding the box counts as empty, then come
    // the box text and the two cells. After 2,5 stand two empty paragraphs, the one added for the
    // section break and the one holding the second box, which makes three bars in a row. The last
    // record ends without an added paragraph, as its section properties sit in the body.
    MergeTable data = pupils();
    data.rows = {data.rows.at(0), data.rows.at(1)};
    // The table is the last element of the body: the section break needs a paragraph of its own.
    EXPECT_EQ(mergeBody(textBox + tableXml, data),
              QStringLiteral("|Box: Jana|Deutsch|2,5|||Box: Can|Deutsch|1"));
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // With two records only the first needs a break inside a paragraph.
    EXPECT_EQ(doc.select_nodes("/w:document/w:body/w:p/w:pPr/w:sectPr").size(), 1u);
}

// An unknown column is an error, not an empty value. The message must name the wanted column and
// list the existing ones in table order, so that a user can spot a misspelling.
TEST_F(MergeEngineTest, MissingColumnStopsWithTheFieldAndTheColumns) {
    writeSimpleTemplate(tpl(), para(complexField(QStringLiteral(" MERGEFIELD Klassenlehrer "))));
    try {
        mergeDocument(tpl(), pupils(), out());
        // Reached only if nothing was thrown. FAIL also returns from the test, so the check for
        // the output file below runs only after a caught error.
        FAIL() << "merged";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("„Klassenlehrer“"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Name, Vorname, Geschlecht, Note, Datum")));
    }
    // A failed merge must not leave a partial or empty file behind.
    EXPECT_FALSE(QFile::exists(out()));
}

// The counterpart to the missing output file: here one exists before the merge, and it must hold
// the same bytes after the failure.
TEST_F(MergeEngineTest, ExistingOutputSurvivesAFailedMerge) {
    platform::writeFileSafely(out(), "alt");
    writeSimpleTemplate(tpl(), para(complexField(QStringLiteral(" MERGEFIELD Fehlt "))));
    EXPECT_THROW(mergeDocument(tpl(), pupils(), out()), platform::Error);
    QFile f(out());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alt"));
}

// Turns the simple template with a header into one with a footer by editing the package, since the
// template helper is called with header content only. Once the entry for the part is removed, the
// merge cannot copy a content type from the template and has to supply the footer type itself.
TEST_F(MergeEngineTest, FooterWithoutItsOwnContentTypeGetsTheFooterType) {
    writeSimpleTemplate(tpl(), para(run(QStringLiteral("Text"))),
                        para(complexField(QStringLiteral(" MERGEFIELD Vorname "))));
    // The same path is read and then rewritten, so all parts are held in memory first.
    QMap<QString, QByteArray> parts;
    for (const QString& name : packageEntries(tpl()))
        parts.insert(name, packageEntry(tpl(), name));
    // Replaces each occurrence in the part. A search text that does not occur changes nothing and
    // raises no error, so these strings must match the template helper's output exactly.
    const auto edit = [&](const QString& part, const QByteArray& from, const QByteArray& to) {
        parts[part].replace(from, to);
    };
    edit(
        QStringLiteral("[Content_Types].xml"),
        R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)",
        "");
    // Only the relationship type changes. The part is still called header1.xml, so its name says
    // nothing about it being a footer.
    edit(QStringLiteral("word/_rels/document.xml.rels"), "relationships/header", "relationships/footer");
    edit(QStringLiteral("word/document.xml"), "w:headerReference", "w:footerReference");
    // The short pattern hits the root element's start and end tags alike, which keeps the part
    // well-formed.
    edit(QStringLiteral("word/header1.xml"), "w:hdr", "w:ftr");
    writePackage(tpl(), parts);
    mergeDocument(tpl(), pupils(), out());
    pugi::xml_document types;
    parseEntry(types, out(), QStringLiteral("[Content_Types].xml"));
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    pugi::xml_document rels;
    parseEntry(rels, out(), QStringLiteral("word/_rels/document.xml.rels"));
    QStringList footers;
    for (const auto& ref : doc.select_nodes("//w:sectPr/w:footerReference")) {
        const std::string id = ref.node().attribute("r:id").value();
        const std::string target =
            rels.select_node(("//*[@Id='" + id + "']").c_str()).node().attribute("Target").value();
        const auto type = types.select_node(("//*[@PartName='/word/" + target + "']").c_str());
        // Each copy needs an entry under its own name; without one there is no type to compare, so
        // the test stops here.
        ASSERT_TRUE(type) << target;
        EXPECT_STREQ(type.node().attribute("ContentType").value(),
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml");
        footers << allText(out(), QStringLiteral("word/") + QString::fromStdString(target));
    }
    EXPECT_EQ(footers, (QStringList{QStringLiteral("Jana"), QStringLiteral("Can"), QStringLiteral("Lea")}));
}

// Covers two things a copied body brings along: section breaks of the template itself, and notes
// that live in another part and are referred to by id.
TEST_F(MergeEngineTest, TemplateWithTwoSectionsAndEndnotes) {
    // These section properties end the template's first section; the second one ends with those of
    // the body. Two records therefore give four sections.
    const QString inner =
        QStringLiteral(
            R"(<w:p><w:pPr><w:sectPr><w:type w:val="continuous"/><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr>)") +
        simpleField(QStringLiteral(" MERGEFIELD Name ")) + QStringLiteral("</w:p>");
    const QString second =
        para(run(QStringLiteral("Teil 2")) + QStringLiteral(R"(<w:r><w:endnoteReference w:id="1"/></w:r>)"));
    writeSimpleTemplate(tpl(), inner + second);
    QMap<QString, QByteArray> parts;
    for (const QString& name : packageEntries(tpl()))
        parts.insert(name, packageEntry(tpl(), name));
    // New entries go in by replacing the closing tag with the entry followed by that same tag.
    parts[QStringLiteral("[Content_Types].xml")].replace(
        "</Types>",
        R"(<Override PartName="/word/endnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml"/></Types>)");
    // The new id must differ from the relationship ids the template already uses.
    parts[QStringLiteral("word/_rels/document.xml.rels")].replace(
        "</Relationships>",
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes" Target="endnotes.xml"/></Relationships>)");
    // The note with id -1 is the separator line, not text of a record. Only note 1 is referred to
    // by the body, and its merge field makes it different for each record.
    parts.insert(
        QStringLiteral("word/endnotes.xml"),
        QByteArray(
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<w:endnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:endnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>)"
            R"(<w:endnote w:id="1"><w:p><w:r><w:t xml:space="preserve">Anmerkung zu </w:t></w:r>)"
            R"(<w:fldSimple w:instr=" MERGEFIELD Vorname "><w:r><w:t>«Vorname»</w:t></w:r></w:fldSimple></w:p></w:endnote>)"
            R"(</w:endnotes>)"));
    writePackage(tpl(), parts);
    MergeTable data = pupils();
    data.rows = {data.rows.at(0), data.rows.at(1)};
    mergeDocument(tpl(), data, out());
    EXPECT_EQ(allText(out()), QStringLiteral("Meier|Teil 2|Öztürk|Teil 2"));
    pugi::xml_document doc;
    parseEntry(doc, out(), QStringLiteral("word/document.xml"));
    // pugixml returns an empty string when the element or attribute is missing, so "" in the list
    // means a section without a type.
    QStringList types;
    for (const auto& s : doc.select_nodes("//w:sectPr"))
        types << QString::fromUtf8(s.node().child("w:type").attribute("w:val").value());
    // A sectPr's type says how the section it ends begins: the first section of each record now
    // begins on a new page (the template's "continuous" is overridden), the second keeps its own.
    EXPECT_EQ(types, (QStringList{QStringLiteral("nextPage"), QStringLiteral(""), QStringLiteral("nextPage"),
                                  QStringLiteral("")}));
    // The body may have only one section element of its own; those of earlier copies must have
    // moved into paragraphs.
    EXPECT_EQ(doc.select_nodes("/w:document/w:body/w:sectPr").size(), 1u);
    pugi::xml_document notes;
    parseEntry(notes, out(), QStringLiteral("word/endnotes.xml"));
    QStringList texts;
    // Follows each reference to its note by id. If both copies still pointed to the same note,
    // both texts would show the same first name.
    for (const auto& ref : doc.select_nodes("//w:endnoteReference")) {
        const std::string id = ref.node().attribute("w:id").value();
        texts << paragraphTexts(notes.select_node(("//w:endnote[@w:id='" + id + "']").c_str()).node())
                     .join(QString());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Anmerkung zu Jana"), QStringLiteral("Anmerkung zu Can")}));
}

TEST_F(MergeEngineTest, OldResultOverSeveralParagraphsIsReplaced) {
    // The old result of the IF runs over three paragraphs; the middle one holds plain text only.
    const QString body =
        para(run(QStringLiteral("Vorher"))) +
        QStringLiteral(
            R"(<w:p><w:r><w:t xml:space="preserve">[</w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
            R"(<w:r><w:instrText xml:space="preserve"> IF 1 = 1 "neu" "" </w:instrText></w:r>)"
            R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>alt 1</w:t></w:r></w:p>)"
            R"(<w:p><w:r><w:t>alt 2</w:t></w:r></w:p>)"
            R"(<w:p><w:r><w:t>alt 3</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
            R"(<w:r><w:t xml:space="preserve">]</w:t></w:r></w:p>)") +
        para(run(QStringLiteral("Nachher")));
    MergeTable data = pupils();
    data.rows = {data.rows.at(0), data.rows.at(1)};
    // The three paragraphs shrink to one, with the brackets of the first and the last around the
    // new result. An emptied but kept paragraph would show up as an additional bar, and the
    // neighbours must stay untouched in both copies.
    EXPECT_EQ(mergeBody(body, data), QStringLiteral("Vorher|[neu]|Nachher|Vorher|[neu]|Nachher"));
}

} // namespace
