#pragma once

// The export's fast path: the records of a table in an SQLite database read straight through
// SQLite's interface and written as cells without a dataset record or a QVariant for the common
// values (text, whole numbers, flags, dates), several times faster than the dataset's fields for
// 100,000 pupils. Every cell is the one exportCellValue gives for the field's value.

#include "excel-exchange/core/ExcelExport.h"

struct sqlite3;

namespace platform::data {
class Table;
}
namespace platform::sheet {
class XlsxStreamWriter;
}

namespace tavikexcelimex {

// Writes one row per record of `table` (open, on the SQLite connection `db`) from row 2 on, in
// record order, one column per field. Throws platform::Error with SQLite's reason.
ExportResult exportSqliteRows(const platform::data::Table& table, sqlite3* db,
                              platform::sheet::XlsxStreamWriter& writer, const ProgressFn& progress);

} // namespace tavikexcelimex
