#pragma once

// The export's fast path for a class on a PostgreSQL server: the records read with one
// `COPY (SELECT … ORDER BY key) TO STDOUT` instead of the dataset's batches of single records,
// and the common values (text, whole numbers, flags, dates) written as cells straight from COPY's
// text without a dataset record. Every cell is the one exportCellValue gives for the value the
// dataset reads, so the workbook is the one of the dataset path.

#include "excel-exchange/core/ExcelExport.h"

namespace platform::data {
class Table;
}
namespace platform::sheet {
class XlsxStreamWriter;
}

namespace tavikexcelimex {

// Whether `table` lies on a PostgreSQL server and every field can come through COPY's text
// format (binary fields take the dataset path).
bool postgresExportSuits(const platform::data::Table& table);

// Writes one row per record of `table` (open, on a PostgreSQL connection) from row 2 on, in key
// order as the dataset reads them, one column per field. Throws platform::Error with the
// server's reason.
ExportResult exportPostgresRows(const platform::data::Table& table, platform::sheet::XlsxStreamWriter& writer,
                                const ProgressFn& progress);

} // namespace tavikexcelimex
