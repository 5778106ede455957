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

    // Reads every field below `root` once: a column the table lacks, a field bound to another
    // table or a condition that cannot be read throws platform::Error before anything is
    // written. Returns whether `root` holds any field.
    bool check(pugi::xml_node root);

    // Replaces the fields below `root` (a copy of the template's content) by their results for
    // the record `row`; a text:database-next moves `row` on. Rows past the end give empty values.
    void apply(pugi::xml_node root, int& row);

    // True for the names of the elements apply() handles.
    static bool isField(const char* name);

private:
    const OdtCondition& condition(const char* text);
    int column(pugi::xml_node field);
    QString cellText(int row, int column) const;

    const MergeTable& m_table;
    QString m_tableName;
    int m_maxDepth;
    std::vector<OdtCondition> m_conditions;
    // By the attribute texts as they stand in the part (looked up without copying them).
    QHash<QByteArray, int> m_conditionIndex;
    QHash<QByteArray, int> m_columnIndex;
    std::vector<pugi::xml_node> m_found; // scratch list of apply()
};

// Writes `text` as ODF paragraph content before `before` in `parent`: runs of blanks as
// text:s, tabs as text:tab, each line end (CR LF, LF or CR) as text:line-break, since ODF
// collapses white space in text.
void insertText(pugi::xml_node parent, pugi::xml_node before, const QString& text);

} // namespace platform::word::odt
