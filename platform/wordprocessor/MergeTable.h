#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

namespace platform::word {

// The data of a mail merge: column headings and one row of values per record. Values are
// usually texts (the report workbook holds text only); numbers, dates and booleans are
// accepted too and formatted by the field switches.
struct MergeTable {
    QStringList headings;
    QList<QVariantList> rows;

    // Position of the column whose heading equals `name` without regard to case (surrounding
    // spaces ignored); -1 when there is none. The first of equal headings wins.
    int columnIndex(const QString& name) const;
    // The value of a cell; an invalid QVariant when the row is shorter than the headings.
    QVariant value(int row, int column) const;
};

// Sorts the rows by the given columns, first column first, each ascending unless its flag in
// `descending` is set. The sort is stable (equal keys keep the workbook's order) and compares
// the texts of the values with German collation. A column the table lacks throws Error with
// a German message naming it and listing the headings.
void sortTable(MergeTable& table, const QStringList& columns, const QList<bool>& descending = {});

} // namespace platform::word
