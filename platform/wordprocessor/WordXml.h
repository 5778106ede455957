#pragma once

#include "platform/wordprocessor/OutputBudget.h"

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>
#include <string>

// What every unit of the DOCX merge works with: the element names of WordprocessingML under
// the prefix a part binds, traversal in document order, parsing and printing of parts.
namespace platform::word::docx {

// A path as the messages show it.
QString shown(const QString& path);

// Element names of WordprocessingML under the prefix the document binds to its namespace
// (almost always "w"), so that comparisons are plain string compares.
struct Names {
    std::string w, r;
    std::string p, pPr, rPr, run, t, delText, instrText, delInstrText, fldChar, fldSimple, tab, br, cr, body,
        sectPr, type, headerReference, footerReference, footnotePr, endnotePr, txbxContent, bookmarkStart,
        bookmarkEnd, footnoteReference, endnoteReference, footnote, endnote, tc, tr, tbl, pPrChange,
        mailMerge, doNotSuppressBlankLines, proofErr, drawing, pict, object, instr, fldCharType, val, id,
        name, rid, spacePreserve = "xml:space";

    explicit Names(const std::string& wp = "w", const std::string& rp = "r");
};

// The prefixes the root element binds to the WordprocessingML and relationship namespaces.
Names namesOf(const pugi::xml_node& root);

// Called for every node the merge walks. Names share their prefix ("w:"), so an inline loop
// that stops at the first difference beats a call to strcmp.
inline bool is(const pugi::xml_node& node, const std::string& name) {
    const char* own = node.name(); // "" for text nodes
    const char* wanted = name.c_str();
    while (*own == *wanted) {
        if (*own == '\0')
            return true;
        ++own;
        ++wanted;
    }
    return false;
}

// The next node in document order below `root`, descending into children when `descend`.
// Inline as well: every walk over a part calls it once per node.
inline pugi::xml_node nextNode(pugi::xml_node node, const pugi::xml_node& root, bool descend = true) {
    if (descend && node.first_child())
        return node.first_child();
    while (node && node != root) {
        if (node.next_sibling())
            return node.next_sibling();
        node = node.parent();
    }
    return {};
}

// Parses an XML part; a part that is not well-formed is a damaged document.
void parsePart(pugi::xml_document& doc, const QByteArray& bytes, const QString& part, const QString& file);

// Collects output and charges it to the merge's budget, which refuses to grow past its limit.
class BoundedWriter : public pugi::xml_writer {
public:
    BoundedWriter(std::string& out, OutputBudget& budget) : m_out(out), m_budget(budget) {}
    void write(const void* data, size_t size) override {
        m_budget.charge(qint64(size));
        m_out.append(static_cast<const char*>(data), size);
    }

private:
    std::string& m_out;
    OutputBudget& m_budget;
};

// The part as a complete XML file; every byte is charged to `budget`.
std::string printDocument(const pugi::xml_document& doc, OutputBudget& budget);

// wp:docPr (a drawing's properties, whose id must be unique in a document), whatever its prefix.
bool isDrawingProperties(const pugi::xml_node& node);

} // namespace platform::word::docx
