#pragma once

#include "excel-exchange/core/ExcelExport.h"
#include "excel-exchange/core/TableArea.h"

#include <QLocale>
#include <QString>

namespace platform::data {
class Connection;
class DataSet;
} // namespace platform::data

namespace platform::sheet {
class Worksheet;
}

namespace tavikexcelimex {

class PairingState;

struct TransferResult {
    int appended = 0;     // records stored
    bool stopped = false; // a row (or column) failed; the rows before it stay stored
    int failedAt = 0;     // the sheet row (records in rows) or column (records in columns) that failed
    QString message;      // what the user is told about the failure
};

// Appends one record to `table` per row of the area (per column with recordsInColumns),
// skipping the heading row or column when the layout has one, and sets each paired field to
// the text of its cell (untrimmed, numbers and dates in the locale's form). Empty cells and
// unpaired headings are skipped; a row whose paired cells are all empty still becomes a record.
// "Nummer" is never written. Existing records are never changed.
//
// Each row is stored on its own; before it the provider error list of `connection` is cleared
// so that a failure is reported with this row's provider error, or, when there is none, with
// the row, the heading, the field and the reason. The partly filled record of a failed row is
// dropped and the transfer stops; rows stored before stay stored. A table that is not open
// takes nothing. The table's views are frozen while it runs and it ends on its first record.
TransferResult transferRows(platform::data::DataSet& table, platform::data::Connection* connection,
                            const platform::sheet::Worksheet& sheet, const TableArea& area,
                            const TableLayout& layout, const PairingState& pairing,
                            const ProgressFn& progress = {}, const QLocale& locale = QLocale());

} // namespace tavikexcelimex
