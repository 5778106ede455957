#pragma once

#include <QString>
#include <functional>

namespace platform::data {
class Connection;
class DataSet;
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

// Writes an open dataset to a new workbook of one worksheet: row 1 the translated field names,
// then one row per record from the first, one column per field in field order. Each value goes
// in as its text form, typed into the cell (a plain number becomes a number, everything else
// text, never a formula); an empty or null field gives an empty cell. The file is written
// beside `path` and renamed over it when complete, so an older file survives every failure.
// Throws platform::Error.
ExportResult exportDataSet(platform::data::DataSet& table, const TranslationList& translations,
                           const QString& path, const ProgressFn& progress = {});

// Opens the table "Namen" on `connection` (all fields, all records), exports it and closes it.
ExportResult exportNames(platform::data::Connection& connection, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress = {});

} // namespace tavikexcelimex
