#pragma once

// The pairing of the import file's columns with the fields of the pupil table. A pairing is
// kept as state beside the text shown in the list: a column whose name itself contains "->"
// is shown as it stands and is still unpaired.

#include <QString>
#include <QStringList>
#include <QVector>

namespace tavikcsv {

// One column of the import file as the left list shows it.
struct ImportColumn {
    QString name;   // the heading, or "Feld" and the column number
    int column = 0; // the column of the file it is read from (from 1)
    QString target; // the paired table field, empty when unpaired

    bool paired() const { return !target.isEmpty(); }
    // The list text: the name, or name "->" field (as a teacher reads it: "Straße") when paired.
    QString displayText() const;
};

// The one field of the pupil table that is never offered: the record number the table gives.
inline const QString kRecordNumberField = QStringLiteral("Nummer");

class FieldPairing {
public:
    // The fields of the pupil table; "Nummer" (exactly so spelt) is left out, the rest sorted.
    void setTableFields(const QStringList& fields);
    // New columns (after reading the header again): every paired field returns to the table
    // fields, and the columns start unpaired.
    void setColumns(const QVector<ImportColumn>& columns);

    const QVector<ImportColumn>& columns() const { return m_columns; }
    // The table fields not paired yet, sorted alphabetically without regard to case.
    const QStringList& tableFields() const { return m_tableFields; }
    // The number of pairings (the counter that enables OK).
    int pairedCount() const;

    // Pairs column `index` with `tableField`; false when the column is paired already or the field
    // is not free.
    bool pair(int index, const QString& tableField);
    // Pairs every free table field, from the last to the first, with the first unpaired column of
    // the same name (compared without case, blanks, hyphens and umlaut spellings), then the fields
    // still free with the first unpaired column carrying one of their usual headings
    // (tavik::headings::namesField: Nachname -> Name, Straße -> Strasse, …). Returns the number of
    // pairings made.
    int autoMatch();
    // Undoes the pairing of column `index`; the field returns to the table fields. False when the
    // column was not paired.
    bool unpair(int index);

    // The index of the unpaired column named `name` (case and blanks around it ignored), or -1.
    int findUnpaired(const QString& name) const;
    // The free table field named `name` as the table spells it (case ignored), or an empty text.
    QString findTableField(const QString& name) const;

private:
    void sortTableFields();

    QVector<ImportColumn> m_columns;
    QStringList m_tableFields;
};

} // namespace tavikcsv
