#pragma once

// Writes a dataset to a delimited text file: header, one line per record (or one line per
// field), in the chosen character set, through a temporary file that replaces the target only
// when it is complete.

#include "csv-exchange/core/CsvExportRules.h"
#include "csv-exchange/core/SqliteTableAccess.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform::data {
class DataSet;
}

namespace tavikcsv {

struct ExportHooks {
    // Called now and then with the number of records written so far (keeps a window alive).
    std::function<void(int records)> progress;
    // Called before the file replaces the target when the chosen 8-bit code page could not hold
    // `replaced` characters (they became "?"). Returning false drops the file; without a hook
    // the file is written.
    std::function<bool(int replaced)> acceptReplacements;
};

struct ExportResult {
    int records = 0;
    int replacedCharacters = 0; // characters written as "?"
    bool written = false;       // false when acceptReplacements refused
};

// The exported columns of a dataset, in field order.
QVector<ExportColumn> exportedColumns(const platform::data::DataSet& dataSet);

// Encodes text for the file in the chosen character set; adds the characters that became "?"
// to `replaced`.
QByteArray encodeForFile(const QString& text, ExportCharset charset, int& replaced);

// Writes `dataSet` from its first record to its end (the cursor stays at the end) to `target`.
// Throws platform::Error with the reason when the file cannot be written or a value cannot be
// read; the target is then left as it was.
ExportResult exportDataSet(platform::data::DataSet& dataSet, const QString& target,
                           const ExportOptions& options, const ExportHooks& hooks = {},
                           TableAccess tableAccess = TableAccess::Fastest);

} // namespace tavikcsv
