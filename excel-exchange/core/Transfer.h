#pragma once

#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/TableArea.h"

#include "platform/data/RecordSource.h"
#include "platform/spreadsheet/SheetRows.h"
#include "platform/spreadsheet/Worksheet.h"

#include <QLocale>
#include <QString>
#include <vector>

namespace platform::data {
class Connection;
class DataSet;
} // namespace platform::data

namespace tavikexcelimex {

class PairingState;

struct TransferResult {
    int appended = 0;     // records stored
    int leftOut = 0;      // rows (or columns) of the area whose cells were all empty
    bool stopped = false; // a row (or column) failed; the rows before it stay stored unless rolledBack
    // The failure took back every row of the transfer (a class on a PostgreSQL server: all or
    // nothing); appended is then 0 and no error cell is listed.
    bool rolledBack = false;
    int failedAt = 0; // the sheet row (records in rows) or column (records in columns) that failed; 0
                      // when the server refused the rows as a whole
    QString message;  // what the user is told about the failure
    // The cells of paired columns (rows) in the records read whose file held an error value
    // (#N/A, #DIV/0!, ...); they were taken as empty. In the order the reader met them.
    std::vector<platform::sheet::CellError> errorCells;
};

// Appends one record to `table` per row of the area (per column with recordsInColumns),
// skipping the heading row or column when the layout has one, and sets each paired field to
// the text of its cell (untrimmed, numbers and dates in the locale's form). Empty cells and
// unpaired headings are skipped. A row whose cells within the area are all empty or blank (an
// empty row inside the table, blank lines at its end) appends nothing and is counted as left out;
// a row with a value only in unpaired columns still becomes a record. Error cells read as empty
// and are listed when they are paired. "Nummer" is never written. Existing records are never changed.
//
// Each row is stored on its own; before it the provider error list of `connection` is cleared
// so that a failure is reported with this row's provider error, or, when there is none, with
// the row, the heading, the field and the reason. The partly filled record of a failed row is
// dropped and the transfer stops; in a database file the rows stored before stay stored. On a
// PostgreSQL server the transfer is all or nothing: a failure takes back every row (rolledBack)
// and the message says so. A table that is not open takes nothing. The table's views are frozen
// while it runs and it ends on its first record.
//
// The records go into one platform::data::RecordSink chosen by where the table lies. A table
// whose paired fields have no column default is appended to on a fast path with the same stored
// values, several times faster: in an SQLite database straight through SQLite, on a PostgreSQL
// server through one COPY FROM STDIN inside the transaction, every value converted and checked
// before it is sent. DataSetOnly always goes through the dataset's fields.
using TransferWriting = platform::data::RecordAccess;
TransferResult transferRows(platform::data::DataSet& table, platform::data::Connection* connection,
                            const platform::sheet::Worksheet& sheet, const TableArea& area,
                            const TableLayout& layout, const PairingState& pairing,
                            const ProgressFn& progress = {}, const QLocale& locale = QLocale(),
                            TransferWriting writing = TransferWriting::Fastest);

// The same from a sheet read row by row: records in rows are stored as the rows stream past, in
// the memory of one row whatever the sheet's size (same records, counts, messages and error
// cells as from the sheet in memory); records in columns hold the area in memory first.
TransferResult transferRows(platform::data::DataSet& table, platform::data::Connection* connection,
                            const platform::sheet::SheetRows& sheet, const TableArea& area,
                            const TableLayout& layout, const PairingState& pairing,
                            const ProgressFn& progress = {}, const QLocale& locale = QLocale(),
                            TransferWriting writing = TransferWriting::Fastest);

} // namespace tavikexcelimex
