#pragma once

#include "platform/wordprocessor/MergeQuery.h"
#include "platform/wordprocessor/MergeTable.h"

#include <QString>

namespace platform::sheet {
class Workbook;
}

namespace platform::word {

// Reads the data of a mail merge from a workbook (.xlsx, .xlsm, .ods, .xls): the sheet named by
// the query (headings in row 1, one record per following row), sorted by its ORDER BY.
// A missing workbook or sheet, a heading row without any heading, or a sort column the sheet
// lacks throws Error with a German message. A single empty heading is named "F" + its column
// number, as spreadsheet data providers do.
MergeTable readMergeData(const QString& workbookPath, const QString& query);

// The same from a workbook that is already in memory, as readMergeData reads it from the saved
// file; `shownPath` names the workbook in messages.
MergeTable readMergeData(const sheet::Workbook& workbook, const QString& query, const QString& shownPath);

// The records of the rows of a sheet, headings in the first row (used by readMergeData).
MergeTable tableFromRows(const QString& sheetName, const QList<QVariantList>& rows);

} // namespace platform::word
