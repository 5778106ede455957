#pragma once

#include "platform/wordprocessor/MergeTable.h"
#include "platform/wordprocessor/odt/OdtCondition.h"

#include <QHash>
#include <QString>
#include <pugixml.hpp>
#include <vector>

namespace platform::word::odt {

// The mail-merge fields of an OpenDocument text and what they become for one record:
// text:database-display (the column's value), text:database-next (the next record, when its
// condition holds or it has none), text:database-row-number, text:database-name,
// text:conditional-text, text:hidden-text, text:hidden-paragraph and sections shown under a
// condition. After apply() no merge field is left in the part.
class OdtFields {
public:
    // `tableName` is the sheet the merge reads (empty: the first sheet, fields of any table);
    // `maxDepth` bounds the nesting of conditions.
    OdtFields(const MergeTable& table, const QString& tableName, int maxDepth);

    enum class Kind {
        Display,
        Next,
        RowNumber,
        Name,
        RowSelect,
        Conditional,
        HiddenText,
        HiddenParagraph,
        Section
    };
    // A field of a template part: its place among the part's elements (in document order) and
    // what it needs, resolved once.
    struct Slot {
        int ordinal = 0;
        Kind kind = Kind::Display;
        int column = -1;    // Display
        int condition = -1; // the others; -1 for a next-record field without condition
    };
    struct Plan {
        std::vector<Slot> entries;
        bool empty() const { return entries.empty(); }
    };

    // Reads every field below `root` once: a column the table lacks, a field bound to another
    // table or a condition that cannot be read throws platform::Error before anything is
    // written. The plan is empty when `root` holds no field.
    Plan plan(pugi::xml_node root);

    // Replaces the fields below `copy` (a copy of the part `plan` was made for) by their results
    // for the record `row`; a text:database-next moves `row` on. Rows past the end give empty
    // values.
    void apply(pugi::xml_node copy, const Plan& plan, int& row);

private:
    int condition(const char* text);
    int column(pugi::xml_node field);
    QString cellText(int row, int column) const;
    // The steps of apply(): the fields of the copy found by their places, with the paragraphs
    // around them; each replaced by its result or removed, the paragraphs and sections to hide
    // collected; those removed, outer ones first.
    void placeFields(pugi::xml_node copy, const Plan& plan);
    void mergeFields(const Plan& plan, int& row);
    void removeHidden();

    const MergeTable& m_table;
    QString m_tableName;
    int m_maxDepth;
    std::vector<OdtCondition> m_conditions;
    // By the attribute texts as they stand in the part (looked up without copying them).
    QHash<QByteArray, int> m_conditionIndex;
    QHash<QByteArray, int> m_columnIndex;
    // An element of a copy with the range of element places its subtree covers.
    struct Placed {
        pugi::xml_node node;
        int start = 0;
        int end = 0;        // past the last place inside
        int paragraph = -1; // found fields: the paragraph around it in m_paragraphs, or -1
    };
    // Scratch lists of apply().
    std::vector<Placed> m_found;
    std::vector<Placed> m_paragraphs;
    std::vector<int> m_openParagraphs;
    std::vector<int> m_openFound;
    std::vector<Placed> m_hidden;
};

// Writes `text` as ODF paragraph content before `before` in `parent`: runs of blanks as
// text:s, tabs as text:tab, each line end (CR LF, LF or CR) as text:line-break, since ODF
// collapses white space in text.
void insertText(pugi::xml_node parent, pugi::xml_node before, const QString& text);

} // namespace platform::word::odt
