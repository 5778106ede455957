/*
 * Merges small Word bodies built in memory with one record of a table and checks the remaining
 * text, the record position and whether the record was skipped. Most tests go through
 * evaluateBody, which parses the XML, isolates field characters, scans the body for fields and
 * evaluates them. Evaluation edits the parsed document in place and moves the record state it was
 * handed, so both are read back afterwards. The last test leaves out the XML and drives the code
 * cache directly.
 */
#include "platform/wordprocessor/FieldEvaluator.h"

#include "DocxTestSupport.h"
#include "WordXmlTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::word;
using namespace platform::word::docx;
using namespace wordtest;
using namespace wordxmltest;

namespace {

// The paragraphs are read even after a skip, when they hold whatever evaluation had reached, so
// compare them only if skipped is false.
struct Merged {
    QStringList paragraphs;
    RecordState state;
    bool skipped = false;
};

// Takes a zero-based record. The document lives only inside this function, so the result carries
// strings and numbers but no nodes. Only SkipRecord is caught; other errors reach the caller,
// which the missing-column test relies on.
Merged evaluateBody(const QString& bodyXml, const MergeTable& data, int record) {
    pugi::xml_document doc;
    const pugi::xml_node body = parseBody(doc, bodyXml);
    const Names n;
    // Has to come before the scan: it works on the body itself, and the trees are built from the
    // body as it then stands.
    isolateFieldChars(body, n);
    FieldScanner scanner(n, 64, QStringLiteral("word/document.xml"));
    std::vector<FieldTree> trees = scanner.scan(body);
    Merged out;
    // Record 1 starts as {1, 2, true}, from which the MERGEREC and MERGESEQ case expects "2/2".
    // The evaluator changes this same object, which is how a NEXT becomes visible to the test.
    out.state = RecordState{record, record + 1, true};
    const QLocale locale(QLocale::German, QLocale::Germany);
    CodeCache cache;
    FieldEvaluator evaluator(n, data, out.state, locale, cache);
    try {
        evaluator.evaluate(trees);
    } catch (const SkipRecord&) {
        out.skipped = true;
    }
    out.paragraphs = paragraphTexts(body);
    return out;
}

// Returns runs as XML text, so a merge field can be concatenated into the instruction of another
// field.
QString mergeField(const QString& name) {
    return field(instr(QStringLiteral(" MERGEFIELD %1 ").arg(name)));
}

} // namespace

// Inner fields are evaluated first; an IF chooses between texts that hold further fields.
TEST(FieldEvaluator, NestedIfResultsFollowTheRecord) {
    const MergeTable data =
        table(QStringLiteral("Name;Geschlecht;Note"),
              {QStringLiteral("Meier;W;1"), QStringLiteral("Abel;M;2"), QStringLiteral(";W;2")});
    // { IF { MERGEFIELD Geschlecht } = "W" "Schülerin { IF { MERGEFIELD Note } = 1 "sehr gut" "gut" }"
    // "Schüler" }
    const QString nestedIf = field(instr(QStringLiteral(" IF ")) + mergeField(QStringLiteral("Geschlecht")) +
                                   instr(QStringLiteral(" = \"W\" \"Schülerin ")) +
                                   field(instr(QStringLiteral(" IF ")) + mergeField(QStringLiteral("Note")) +
                                         instr(QStringLiteral(" = 1 \"sehr gut\" \"gut\" "))) +
                                   instr(QStringLiteral("\" \"Schüler\" ")));
    // { IF { MERGEFIELD Name } = "" "ohne Namen" "{ MERGEFIELD Name }" }
    const QString emptyName = field(instr(QStringLiteral(" IF ")) + mergeField(QStringLiteral("Name")) +
                                    instr(QStringLiteral(" = \"\" \"ohne Namen\" \"")) +
                                    mergeField(QStringLiteral("Name")) + instr(QStringLiteral("\" ")));
    // In record 0 the outer IF compares W with W and the inner one 1 with 1, giving "Schülerin
    // sehr gut"; in record 2 the Note is 2, giving "Schülerin gut". Record 1 takes the other outer
    // branch. The last two cases show that \b text is not changed by Upper and disappears together
    // with an empty value, leaving an empty paragraph.
    const struct {
        int record;
        QString body;
        QString text;
    } cases[] = {
        {0, para(nestedIf), QStringLiteral("Schülerin sehr gut")},
        {1, para(nestedIf), QStringLiteral("Schüler")},
        {2, para(nestedIf), QStringLiteral("Schülerin gut")},
        {0, para(emptyName), QStringLiteral("Meier")},
        {2, para(emptyName), QStringLiteral("ohne Namen")},
        {1, para(field(instr(QStringLiteral(" MERGEFIELD Name \\* Upper \\b \"Name: \" ")))),
         QStringLiteral("Name: ABEL")},
        {2, para(field(instr(QStringLiteral(" MERGEFIELD Name \\b \"Name: \" ")))), QString()},
    };
    for (const auto& c : cases) {
        const Merged merged = evaluateBody(c.body, data, c.record);
        EXPECT_EQ(merged.paragraphs, QStringList{c.text}) << c.record << " " << c.text.toStdString();
    }
}

// Two records are enough here: index 1 is the last one and index 2 means the data has run out.
TEST(FieldEvaluator, RecordFieldsMoveSkipAndCount) {
    const MergeTable data =
        table(QStringLiteral("Name;Klasse"), {QStringLiteral("Meier;3a"), QStringLiteral("Abel;3b")});
    const QString name = mergeField(QStringLiteral("Name"));
    // NEXT takes effect in the middle of a paragraph: the name before it is Meier, the same field
    // after it is Abel. Past the end the position becomes 2 and the name merges as nothing. NEXTIF
    // moves only when its comparison holds, as 3a = 3a does for record 0. SKIPIF leaves the
    // position at 1 and ends the evaluation by throwing.
    const struct {
        const char* what;
        int record;
        QString body;
        QString text;
        int recordAfter;
        bool skipped;
    } cases[] = {
        {"NEXT", 0, para(name + field(instr(QStringLiteral(" NEXT "))) + run(QStringLiteral(", ")) + name),
         QStringLiteral("Meier, Abel"), 1, false},
        {"NEXT past the end", 1, para(name + field(instr(QStringLiteral(" NEXT "))) + name),
         QStringLiteral("Abel"), 2, false},
        {"NEXTIF true", 0,
         para(field(instr(QStringLiteral(" NEXTIF ")) + mergeField(QStringLiteral("Klasse")) +
                    instr(QStringLiteral(" = \"3a\" "))) +
              name),
         QStringLiteral("Abel"), 1, false},
        {"NEXTIF false", 1,
         para(field(instr(QStringLiteral(" NEXTIF ")) + mergeField(QStringLiteral("Klasse")) +
                    instr(QStringLiteral(" = \"3a\" "))) +
              name),
         QStringLiteral("Abel"), 1, false},
        {"SKIPIF", 1,
         para(field(instr(QStringLiteral(" SKIPIF ")) + mergeField(QStringLiteral("Klasse")) +
                    instr(QStringLiteral(" = \"3b\" "))) +
              name),
         QString(), 1, true},
        {"MERGEREC and MERGESEQ", 1,
         para(field(instr(QStringLiteral(" MERGEREC "))) + run(QStringLiteral("/")) +
              field(instr(QStringLiteral(" MERGESEQ ")))),
         QStringLiteral("2/2"), 1, false},
    };
    for (const auto& c : cases) {
        const Merged merged = evaluateBody(c.body, data, c.record);
        EXPECT_EQ(merged.skipped, c.skipped) << c.what;
        EXPECT_EQ(merged.state.record, c.recordAfter) << c.what;
        // A skipped record has no defined text, so its empty expected value is not compared.
        if (!c.skipped) {
            EXPECT_EQ(merged.paragraphs, QStringList{c.text}) << c.what;
        }
    }
}

TEST(FieldEvaluator, OtherFieldsStayFieldsAndMissingColumnsAreNamed) {
    // Calls the evaluator by hand instead of through evaluateBody, because the check needs the
    // document itself and not only its text.
    const MergeTable data = table(QStringLiteral("Name"), {QStringLiteral("Meier")});
    pugi::xml_document doc;
    const pugi::xml_node body =
        parseBody(doc, para(complexField(QStringLiteral(" PAGE "), QStringLiteral("1"))));
    const Names n;
    FieldScanner scanner(n, 64, QStringLiteral("word/document.xml"));
    std::vector<FieldTree> trees = scanner.scan(body);
    RecordState state;
    const QLocale locale(QLocale::German, QLocale::Germany);
    CodeCache cache;
    FieldEvaluator(n, data, state, locale, cache).evaluate(trees);
    // The text alone could not tell a kept PAGE field from one replaced by its shown "1"; a
    // remaining w:instrText can.
    EXPECT_TRUE(
        body.find_node([](const pugi::xml_node& x) { return std::string(x.name()) == "w:instrText"; }));

    // Written as try and catch instead of EXPECT_THROW so that the message can be examined. It has
    // to name the missing column and also the one that exists; the search is case-sensitive, so
    // "Vorname" does not satisfy the check for "Name".
    try {
        evaluateBody(para(mergeField(QStringLiteral("Vorname"))), data, 0);
        ADD_FAILURE() << "a missing column was merged";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("„Vorname“"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Name"))) << e.message().toStdString();
    }
}

// The cache tells instructions apart by everything parsing looks at: equal text from a nested
// result (literal characters) parses differently from typed instruction text.
TEST(FieldEvaluator, TheCodeCacheKeysOnLiteralCharactersAndStyles) {
    // A hit or a miss is recognised by address: the same entry means the cache reused a parse.
    CodeCache cache;
    CodeCache::Entry scratch;
    const CodeText typed = codeText(QStringLiteral(" IF \"a b\" = \"a b\" \"ja\" \"nein\" "));
    // Same characters as the typed text, but the quotation marks count as content. They no longer
    // group words, so the first word ends at the blank and reads "a with its quotation mark.
    CodeText fromResult = typed;
    for (CodeChar& c : fromResult)
        c.literal = c.ch == QLatin1Char('"');
    // Differs from the typed text in the style of its last character alone, which is enough for a
    // separate entry.
    CodeText otherStyle = typed;
    otherStyle.back().style = 3;

    const CodeCache::Entry& first = cache.parse(typed, scratch);
    EXPECT_EQ(&cache.parse(codeText(QStringLiteral(" IF \"a b\" = \"a b\" \"ja\" \"nein\" ")), scratch),
              &first);
    EXPECT_TRUE(first.ours);
    // The five words are the two operands, the operator and the two result texts; IF itself is the
    // type and is not counted.
    ASSERT_EQ(first.code.words.size(), 5u);
    EXPECT_EQ(first.code.words[0].plain(), QStringLiteral("a b"));

    const CodeCache::Entry& literal = cache.parse(fromResult, scratch);
    EXPECT_NE(&literal, &first);
    ASSERT_FALSE(literal.code.words.empty());
    EXPECT_EQ(literal.code.words[0].plain(), QStringLiteral("\"a"));
    EXPECT_NE(&cache.parse(otherStyle, scratch), &first);

    const MergeTable data = table(QStringLiteral("Name;Klasse"), {QStringLiteral("Meier;3a")});
    // Column lookup ignores case and returns a zero-based index; an unknown name gives -1 here and
    // no error.
    EXPECT_EQ(cache.column(QStringLiteral("klasse"), data), 1);
    EXPECT_EQ(cache.column(QStringLiteral("Vorname"), data), -1);
}
