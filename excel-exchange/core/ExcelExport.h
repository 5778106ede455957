#pragma once

#include "platform/data/FieldType.h"
#include "platform/data/RecordSource.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace platform::data {
class Connection;
class DataSet;
class Table;
} // namespace platform::data

namespace tavikexcelimex {

class TranslationList;

// Called after each record with the number of records written and the total.
using ProgressFn = std::function<void(int done, int total)>;

struct ExportResult {
    int records = 0;
    int fields = 0;
};

// The table the export writes.
inline QString exportTableName() {
    return QStringLiteral("Namen");
}

// The number format of the date cells the export writes: a real date that every spreadsheet
// program shows as 15.03.2016 and sorts by date.
inline QString exportDateFormat() {
    return QStringLiteral("DD.MM.YYYY");
}

// Writes an open dataset to a new workbook of one worksheet "Tabelle1", streaming the rows into the
// file as they are read (no sheet is held in memory): row 1 the translated field names,
// then one row per record from the first, one column per field in field order. Each cell takes
// the field's type (see exportCellValue); a null field gives an empty cell, nothing ever becomes
// a formula. The file is written beside `path` and renamed over it when complete, so an older
// file survives every failure. Throws platform::Error.
ExportResult exportDataSet(platform::data::DataSet& table, const TranslationList& translations,
                           const QString& path, const ProgressFn& progress = {});

// The value a cell takes for a field value of type `type`, so that the import reads back the same
// stored value: text fields always text (never "1.5" as a number or "3.000" as 3000), integer and
// floating-point fields numbers (integers beyond 15 digits stay text, a number cell would round
// them), date fields dates, date-time and time fields date-times and times, Boolean fields
// booleans. A value that does not have the type's form (a column whose stored text does not fit
// its declared type) and every other type give the value's text form as text. Null gives an
// invalid QVariant (an empty cell).
QVariant exportCellValue(platform::data::FieldType type, const QVariant& value);

// How the records of the table "Namen" are read: a table in an SQLite database straight through
// SQLite, one on a PostgreSQL server with one COPY (the same cells, several times faster), or
// always through the dataset's fields.
using ExportReading = platform::data::RecordAccess;

// Exports an open table as exportDataSet does, from its first record to its last, on the fastest
// way `reading` allows; the table's cursor is not moved by the fast ways.
ExportResult exportTable(platform::data::Table& table, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress = {},
                         ExportReading reading = ExportReading::Fastest);

// Opens the table "Namen" on `connection` (all fields, all records), exports it and closes it.
ExportResult exportNames(platform::data::Connection& connection, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress = {},
                         ExportReading reading = ExportReading::Fastest);

} // namespace tavikexcelimex
