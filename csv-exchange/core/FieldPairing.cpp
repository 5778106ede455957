#include "csv-exchange/core/FieldPairing.h"

#include "addon-base/FieldHeadings.h"

#include <algorithm>

namespace tavikcsv {

QString ImportColumn::displayText() const {
    return paired() ? name + QStringLiteral("->") + tavik::headings::shownName(target) : name;
}

// Old targets are cleared without going back to the list, because the new fields replace it
// entirely.
void FieldPairing::setTableFields(const QStringList& fields) {
    m_tableFields.clear();
    for (const QString& field : fields) {
        if (field != kRecordNumberField)
            m_tableFields << field;
    }
    for (ImportColumn& column : m_columns)
        column.target.clear();
    sortTableFields();
}

// The targets of the old columns must return to the free list before the columns are replaced, or
// those fields could no longer be paired.
void FieldPairing::setColumns(const QVector<ImportColumn>& columns) {
    for (const ImportColumn& column : m_columns) {
        if (column.paired())
            m_tableFields << column.target;
    }
    sortTableFields();
    m_columns = columns;
    for (ImportColumn& column : m_columns)
        column.target.clear();
}

int FieldPairing::pairedCount() const {
    return int(
        std::count_if(m_columns.begin(), m_columns.end(), [](const ImportColumn& c) { return c.paired(); }));
}

bool FieldPairing::pair(int index, const QString& tableField) {
    if (index < 0 || index >= m_columns.size() || m_columns[index].paired())
        return false;
    // The name must match exactly, including case, and still be free; removing it leaves the rest
    // sorted.
    const qsizetype at = m_tableFields.indexOf(tableField);
    if (at < 0 || tableField == kRecordNumberField)
        return false;
    m_columns[index].target = tableField;
    m_tableFields.removeAt(at);
    return true;
}

int FieldPairing::autoMatch() {
    int made = 0;
    // First the columns that carry a field's own name, then the usual headings of school office
    // exports, so that a column "Ort" wins over "Wohnort" for the field Ort.
    for (const bool usual : {false, true}) {
        for (qsizetype i = m_tableFields.size() - 1; i >= 0; --i) {
            const QString field = m_tableFields[i];
            const QString fieldKey = tavik::headings::comparisonKey(field);
            int index = -1;
            for (int c = 0; c < m_columns.size() && index < 0; ++c) {
                if (m_columns[c].paired())
                    continue;
                const bool match = usual ? tavik::headings::namesField(m_columns[c].name, field)
                                         : tavik::headings::comparisonKey(m_columns[c].name) == fieldKey;
                if (match)
                    index = c;
            }
            if (index < 0)
                continue;
            m_columns[index].target = field;
            m_tableFields.removeAt(i);
            ++made;
        }
    }
    return made;
}

bool FieldPairing::unpair(int index) {
    if (index < 0 || index >= m_columns.size() || !m_columns[index].paired())
        return false;
    m_tableFields << m_columns[index].target;
    m_columns[index].target.clear();
    sortTableFields();
    return true;
}

int FieldPairing::findUnpaired(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i].paired() &&
            m_columns[i].name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString FieldPairing::findTableField(const QString& name) const {
    for (const QString& field : m_tableFields) {
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return {};
}

// Names differing only in case are ordered by a case-sensitive comparison, so the order does not
// depend on when a field was returned.
void FieldPairing::sortTableFields() {
    std::stable_sort(m_tableFields.begin(), m_tableFields.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

} // namespace tavikcsv
