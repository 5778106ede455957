/*
 * Checks the two edits that replace a field in the XML: removing a range of runs and inserting
 * result text in front of a run. The tests build paragraphs with recognisable marker runs, look
 * those up by attribute, edit the tree in place and read the paragraph texts back. Cases that
 * share a test each work on their own document, because an edit destroys its input.
 */
#include "platform/wordprocessor/FieldResult.h"

#include "platform/core/Error.h"

#include "DocxTestSupport.h"
#include "WordXmlTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::word;
using namespace platform::word::docx;
using namespace wordtest;
using namespace wordxmltest;

namespace {

// A run marked as one end of the range to remove.
QString mark(const char* id) {
    // The id travels in w:rsidR, an attribute that does not affect the text. The run's own "x"
    // would show up in the paragraph text if a marker survived.
    return QStringLiteral(R"(<w:r w:rsidR="%1"><w:t>x</w:t></w:r>)").arg(QLatin1String(id));
}

// Searches the descendants of root in document order and returns the first match. Without a match
// the result is a null node that converts to false, which the checks after a removal depend on.
pugi::xml_node marked(const pugi::xml_node& root, const char* id) {
    return root.find_node([&](const pugi::xml_node& node) {
        return std::string(node.name()) == "w:r" && std::string(node.attribute("w:rsidR").value()) == id;
    });
}

} // namespace

// Removing a field's runs leaves what a word processor leaves when the same stretch of text
// is deleted: the rest of the last paragraph joins the first; inside a table cell or a text
// box only that cell or box changes.
TEST(FieldResult, RemovingARangeJoinsParagraphsAndStaysInsideCellsAndTextBoxes) {
    const QString table = QStringLiteral("<w:tbl><w:tr><w:tc>%1</w:tc><w:tc>%2</w:tc></w:tr></w:tbl>");
    const QString textBox = QStringLiteral("<w:r><w:pict><w:txbxContent>%1</w:txbxContent></w:pict></w:r>");
    // For two paragraphs, A and D stand outside the markers and B and C between them, so "AD"
    // remains in a single paragraph. With three, the middle one disappears completely and the one
    // after the range is untouched. In the text box case the surrounding paragraph keeps both its
    // runs and is listed before the box's own paragraph, without the box's text.
    const struct {
        const char* name;
        QString body;
        QStringList paragraphs;
    } cases[] = {
        {"one paragraph",
         para(run(QStringLiteral("A")) + mark("first") + run(QStringLiteral("B")) + mark("last") +
              run(QStringLiteral("C"))),
         {QStringLiteral("AC")}},
        {"two paragraphs",
         para(run(QStringLiteral("A")) + mark("first") + run(QStringLiteral("B"))) +
             para(run(QStringLiteral("C")) + mark("last") + run(QStringLiteral("D"))),
         {QStringLiteral("AD")}},
        {"three paragraphs",
         para(run(QStringLiteral("A")) + mark("first")) + para(run(QStringLiteral("mitten"))) +
             para(mark("last") + run(QStringLiteral("D"))) + para(run(QStringLiteral("E"))),
         {QStringLiteral("AD"), QStringLiteral("E")}},
        {"a table cell",
         table.arg(para(run(QStringLiteral("A")) + mark("first") + run(QStringLiteral("B"))) +
                       para(mark("last") + run(QStringLiteral("C"))),
                   para(run(QStringLiteral("Z")))),
         {QStringLiteral("AC"), QStringLiteral("Z")}},
        {"a text box",
         para(run(QStringLiteral("vor")) +
              textBox.arg(para(run(QStringLiteral("A")) + mark("first")) +
                          para(run(QStringLiteral("B")) + mark("last") + run(QStringLiteral("C")))) +
              run(QStringLiteral("nach"))),
         {QStringLiteral("vornach"), QStringLiteral("AC")}},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const pugi::xml_node body = parseBody(doc, c.body);
        // Both ends are looked up before anything is removed, since the removal takes the marker
        // runs along.
        removeRange(marked(body, "first"), marked(body, "last"), Names());
        EXPECT_EQ(paragraphTexts(body), c.paragraphs) << c.name;
        // The runs at both ends go with the range.
        EXPECT_FALSE(marked(body, "first")) << c.name;
        EXPECT_FALSE(marked(body, "last")) << c.name;
    }
}

// Joining the paragraphs would have to move content from one cell into another, so the call throws
// when the ends lie in different cells.
TEST(FieldResult, ARangeAcrossTableCellsIsRefused) {
    pugi::xml_document doc;
    const pugi::xml_node body =
        parseBody(doc, QStringLiteral("<w:tbl><w:tr><w:tc>%1</w:tc><w:tc>%2</w:tc></w:tr></w:tbl>")
                           .arg(para(mark("first")), para(mark("last"))));
    EXPECT_THROW(removeRange(marked(body, "first"), marked(body, "last"), Names()), platform::Error);
}

TEST(FieldResult, InsertedResultsTakeTheirRunsFormattingAndBreakLines) {
    pugi::xml_document doc;
    const pugi::xml_node body =
        parseBody(doc, para(run(QStringLiteral("fett"), QStringLiteral("<w:b/>")) + mark("before")));
    // A node of doc that the pieces use as their formatting source. The cases edit only copies,
    // which keeps this node valid for the whole loop.
    const pugi::xml_node bold = body.child("w:p").child("w:r");
    // The first case has one break of each kind, \r\n, \r and \n; the pair counts once, so four
    // lines need three breaks. A tab becomes its own element, and the control character U+0001,
    // which XML 1.0 does not allow, is dropped.
    const struct {
        std::vector<ResultPiece> pieces;
        QString text;
        int breaks;
        int tabs;
    } cases[] = {
        {{{QStringLiteral("Zeile 1\r\nZeile 2\rZeile 3\nZeile 4"), bold}},
         QStringLiteral("Zeile 1\nZeile 2\nZeile 3\nZeile 4"),
         3,
         0},
        {{{QStringLiteral("a\tb"), {}}, {QStringLiteral("c"), bold}}, QStringLiteral("a\tbc"), 0, 1},
        {{{QString(QChar(0x1)) + QStringLiteral("ohne Steuerzeichen"), bold}},
         QStringLiteral("ohne Steuerzeichen"),
         0,
         0},
        {{}, QString(), 0, 0},
    };
    for (const auto& c : cases) {
        pugi::xml_document copy;
        copy.append_copy(doc.document_element());
        pugi::xml_node p = copy.document_element().child("w:body").child("w:p");
        const pugi::xml_node before = marked(p, "before");
        // The marker is the insertion point, so it can only be removed after this call. The result
        // lands between the formatting run and the marker, which leaves the formatting run as
        // first child.
        insertResult(c.pieces, before, Names());
        p.remove_child(before);
        p.remove_child(p.first_child()); // the formatting run
        EXPECT_EQ(paragraphTexts(p.parent()), QStringList{c.text});
        int breaks = 0, tabs = 0, boldRuns = 0, runs = 0;
        for (pugi::xml_node r : p.children("w:r")) {
            ++runs;
            // Adds one for a run with w:b in its properties and zero otherwise; a missing w:rPr
            // yields a null node and counts as zero.
            boldRuns += bool(r.child("w:rPr").child("w:b"));
            for (pugi::xml_node x : r.children()) {
                breaks += std::string(x.name()) == "w:br";
                tabs += std::string(x.name()) == "w:tab";
            }
        }
        EXPECT_EQ(breaks, c.breaks) << c.text.toStdString();
        EXPECT_EQ(tabs, c.tabs) << c.text.toStdString();
        // Each piece with a formatting run must give exactly one bold run, even when it contains
        // line breaks. In the tab case only "c" has one, so one bold run is expected.
        int formatted = 0;
        for (const ResultPiece& piece : c.pieces)
            formatted += bool(piece.formatRun);
        EXPECT_EQ(boldRuns, formatted) << c.text.toStdString();
        // An empty result still leaves a run where the field stood.
        EXPECT_GE(runs, 1);
    }
}
