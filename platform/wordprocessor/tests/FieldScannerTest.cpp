/*
 * Checks how fields are found in a Word body and how their instructions are put together again
 * from the runs. scanBody isolates the field characters and then scans, giving one tree per scope:
 * the part itself first, then its text boxes. Instructions are read from a found field afterwards,
 * so the tests keep the parsed document alive as long as they use the trees. Scanning also edits
 * the body, since field characters that belong to no field are removed.
 */
#include "platform/wordprocessor/FieldScanner.h"

#include "platform/core/Error.h"

#include "DocxTestSupport.h"
#include "WordXmlTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::word;
using namespace platform::word::docx;
using namespace wordtest;
using namespace wordxmltest;

namespace {

// The depth limit is a parameter so that the nesting test can reach it with a few levels. Errors
// from the scanner pass through to the caller.
std::vector<FieldTree> scanBody(const pugi::xml_node& body, int maxDepth = 64) {
    const Names n;
    isolateFieldChars(body, n);
    FieldScanner scanner(n, maxDepth, QStringLiteral("word/document.xml"));
    return scanner.scan(body);
}

// Gives only the field's own instruction text: a nested field contributes nothing, and a paragraph
// boundary appears as a line feed.
QString instructionOf(const Field& field) {
    return plainText(readInstruction(field, Names()).code);
}

} // namespace

// However a word processor splits an instruction over runs (and wherever a field character
// shares a run with text), the scanner finds one field with the whole instruction.
TEST(FieldScanner, AFieldSplitAnywhereIsOneFieldWithItsWholeInstruction) {
    // The instruction has 26 characters, so the two cut positions, each from 0 to 26 with first
    // not after second, give 378 documents. Any of the three pieces may be empty.
    const QString instruction = QStringLiteral(" MERGEFIELD Name \\* Upper ");
    for (qsizetype first = 0; first <= instruction.size(); ++first)
        for (qsizetype second = first; second <= instruction.size(); ++second) {
            // With first = 5 and second = 12 the pieces are " MERG", "EFIELD " and the rest
            // starting at "Name", so even the field type is spread over runs.
            const QString a = instruction.left(first);
            const QString b = instruction.mid(first, second - first);
            const QString c = instruction.mid(second);
            // The middle piece carries other formatting; the field characters share runs with text.
            const QString body =
                para(QStringLiteral(R"(<w:r><w:fldChar w:fldCharType="begin"/>)"
                                    R"(<w:instrText xml:space="preserve">%1</w:instrText></w:r>)")
                         .arg(a.toHtmlEscaped()) +
                     instr(b, QStringLiteral("<w:b/>")) +
                     QStringLiteral(R"(<w:r><w:instrText xml:space="preserve">%1</w:instrText>)"
                                    R"(<w:fldChar w:fldCharType="separate"/><w:t>«Name»</w:t>)"
                                    R"(<w:fldChar w:fldCharType="end"/></w:r>)")
                         .arg(c.toHtmlEscaped()));
            // Declared before the trees, so it outlives them.
            pugi::xml_document doc;
            const auto trees = scanBody(parseBody(doc, body));
            // A failed ASSERT leaves the test, which protects the indexing that follows.
            ASSERT_EQ(trees.size(), 1u);
            ASSERT_EQ(trees[0].top.size(), 1u) << first << "/" << second;
            const Field& found = *trees[0].top[0];
            EXPECT_FALSE(found.simple);
            // The separator and the end share a run with the shown text, and both must still be
            // found.
            EXPECT_TRUE(found.separate && found.end);
            EXPECT_EQ(instructionOf(found), instruction) << first << "/" << second;
            // Parsing is checked as well, because a cut inside a word must not turn it into two
            // words.
            const FieldCode code = parseFieldCode(readInstruction(found, Names()).code);
            EXPECT_EQ(code.type, QStringLiteral("MERGEFIELD"));
            ASSERT_EQ(code.words.size(), 1u);
            EXPECT_EQ(code.words[0].plain(), QStringLiteral("Name"));
        }
}

TEST(FieldScanner, FindsSimpleComplexNestedAndTextBoxFields) {
    // In the nested case the inner field is listed under its parent and not at the top, and its
    // place in the instruction is empty: " IF " and " = " meet with two blanks. The field over two
    // paragraphs stays one field with a line feed at the boundary. A text box forms a scope of its
    // own, hence {1, 1}.
    const struct {
        const char* name;
        QString body;
        size_t scopes;           // the part and its text boxes
        std::vector<size_t> top; // top-level fields per scope
        QString firstInstruction;
        size_t children; // fields nested in the first one
    } cases[] = {
        {"simple",
         para(simpleField(QStringLiteral(" MERGEFIELD Name "))),
         1,
         {1},
         QStringLiteral(" MERGEFIELD Name "),
         0},
        {"complex",
         para(complexField(QStringLiteral(" MERGEREC "))),
         1,
         {1},
         QStringLiteral(" MERGEREC "),
         0},
        {"two in a row",
         para(complexField(QStringLiteral(" MERGEREC ")) + simpleField(QStringLiteral(" MERGESEQ "))),
         1,
         {2},
         QStringLiteral(" MERGEREC "),
         0},
        {"nested in the instruction",
         para(field(instr(QStringLiteral(" IF ")) + field(instr(QStringLiteral(" MERGEFIELD G "))) +
                    instr(QStringLiteral(" = \"W\" \"a\" \"b\" ")))),
         1,
         {1},
         QStringLiteral(" IF  = \"W\" \"a\" \"b\" "),
         1},
        {"over two paragraphs",
         para(begin() + instr(QStringLiteral(" IF 1 = 1 \"erste"))) +
             para(instr(QStringLiteral(" zweite\" \"\" ")) + end()),
         1,
         {1},
         QStringLiteral(" IF 1 = 1 \"erste\n zweite\" \"\" "),
         0},
        {"in a text box",
         para(complexField(QStringLiteral(" MERGEREC ")) +
              QStringLiteral("<w:r><w:pict><w:txbxContent>%1</w:txbxContent></w:pict></w:r>")
                  .arg(para(simpleField(QStringLiteral(" MERGEFIELD Name "))))),
         2,
         {1, 1},
         QStringLiteral(" MERGEREC "),
         0},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const auto trees = scanBody(parseBody(doc, c.body));
        // The expected top list has one entry per scope, so this check must hold before the loop
        // indexes it.
        ASSERT_EQ(trees.size(), c.scopes) << c.name;
        for (size_t i = 0; i < trees.size(); ++i)
            EXPECT_EQ(trees[i].top.size(), c.top[i]) << c.name;
        // The part comes before its text boxes, so in the last case this is MERGEREC and not the
        // field in the box.
        const Field& first = *trees[0].top[0];
        EXPECT_EQ(instructionOf(first), c.firstInstruction) << c.name;
        EXPECT_EQ(first.children.size(), c.children) << c.name;
    }
}

TEST(FieldScanner, UnclosedOrTooDeepFieldsAreRefusedAndStrayCharactersDropped) {
    pugi::xml_document open;
    // A begin without an end is an error, because nothing tells where the field stops.
    EXPECT_THROW(scanBody(parseBody(open, para(begin() + instr(QStringLiteral(" MERGEREC "))))),
                 platform::Error);

    // The loop wraps the innermost field three times, which makes four levels: a limit of 3
    // refuses them and a limit of 4 accepts them. Each level sits inside a quoted text of the next
    // IF.
    QString deep = simpleField(QStringLiteral(" MERGEREC "));
    for (int i = 0; i < 3; ++i)
        deep = field(instr(QStringLiteral(" IF 1 = 1 \"")) + deep + instr(QStringLiteral("\" \"\" ")));
    pugi::xml_document tooDeep;
    EXPECT_THROW(scanBody(parseBody(tooDeep, para(deep)), 3), platform::Error);
    pugi::xml_document deepEnough;
    // Only the outermost IF is at the top; the other three levels hang below it.
    EXPECT_EQ(scanBody(parseBody(deepEnough, para(deep)), 4)[0].top.size(), 1u);

    pugi::xml_document stray;
    // A separator and an end without a begin are not an error. They form no field and are removed
    // from the body.
    const pugi::xml_node body = parseBody(stray, para(run(QStringLiteral("a")) + separate() + end()));
    EXPECT_TRUE(scanBody(body)[0].top.empty());
    EXPECT_FALSE(
        body.find_node([](const pugi::xml_node& node) { return std::string(node.name()) == "w:fldChar"; }));

    // A field character outside any run goes alone: the paragraph and its text stay. Stray runs
    // inside stray runs, and a run with two stray ends, are each dropped once.
    const QString loose = QStringLiteral(R"(<w:fldChar w:fldCharType="end"/>)");
    // In the second and third case one run contains the other and both are stray, so removing the
    // outer run already takes the inner one along. In the fourth, two stray ends lead to the same
    // run.
    const QString cases[] = {
        QStringLiteral("<w:p>") + loose + run(QStringLiteral("Dieser Satz bleibt.")) +
            QStringLiteral("</w:p>"),
        para(QStringLiteral("<w:r>") + loose + QStringLiteral("<w:r>") + loose +
             QStringLiteral("</w:r></w:r>") + run(QStringLiteral("Dieser Satz bleibt."))),
        para(QStringLiteral("<w:r><w:r>") + loose + QStringLiteral("</w:r>") + loose +
             QStringLiteral("</w:r>") + run(QStringLiteral("Dieser Satz bleibt."))),
        para(QStringLiteral("<w:r>") + loose + loose + QStringLiteral("</w:r>") +
             run(QStringLiteral("Dieser Satz bleibt."))),
    };
    for (const QString& xml : cases) {
        pugi::xml_document doc;
        const pugi::xml_node kept = parseBody(doc, xml);
        EXPECT_TRUE(scanBody(kept)[0].top.empty()) << xml.toStdString();
        // Compares the direct text of each node, so it finds the w:t that holds the sentence and
        // proves that it was not removed along with its neighbours.
        EXPECT_TRUE(kept.find_node([](const pugi::xml_node& node) {
            return std::string(node.child_value()) == "Dieser Satz bleibt.";
        })) << xml.toStdString();
        EXPECT_FALSE(kept.find_node([](const pugi::xml_node& node) {
            return std::string(node.name()) == "w:fldChar";
        })) << xml.toStdString();
    }
}

// The outer field of the nested pair takes its column name from the inner one's value, so that
// name depends on the record and cannot be listed. The inner name, Spalte, is fixed and is listed;
// PAGE is no merge field and is left out.
TEST(FieldScanner, SummaryNamesTheMergeFieldsThatAreKnownBeforeMerging) {
    pugi::xml_document doc;
    const pugi::xml_node body = parseBody(
        doc, para(simpleField(QStringLiteral(" MERGEFIELD Name ")) + complexField(QStringLiteral(" PAGE ")) +
                  field(instr(QStringLiteral(" MERGEFIELD ")) +
                        field(instr(QStringLiteral(" MERGEFIELD Spalte "))))));
    FieldSummary summary;
    summarize(scanBody(body), Names(), summary);
    EXPECT_TRUE(summary.hasMergeFields);
    // The order of the names is not part of what is checked, so they are sorted first.
    summary.mergeFieldNames.sort();
    EXPECT_EQ(summary.mergeFieldNames, QStringList({QStringLiteral("Name"), QStringLiteral("Spalte")}));

    // A body with fields but no merge field has to leave the flag false.
    pugi::xml_document none;
    FieldSummary noMerge;
    summarize(scanBody(parseBody(none, para(complexField(QStringLiteral(" PAGE "))))), Names(), noMerge);
    EXPECT_FALSE(noMerge.hasMergeFields);
}
