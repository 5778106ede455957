#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform::sheet {

// Thrown by SheetRows::forEachRow (and confirmUsedRange) when the used range a sheet declared
// (expectedUsedRange) turned out not to be its used range, or could not be confirmed (rows out of
// order, a failure during the pass). Work built on the declared range is to be taken back and
// done again from usedRange(), which is then known or made by a pass of its own.
struct UsedRangeChanged {};

// A worksheet read row by row. A sheet of an .xlsx is streamed from its file on every pass, so
// that memory stays that of one row whatever the sheet's size; a sheet held in memory (the other
// formats) is walked in place. Every pass sees the same rows.
class SheetRows {
public:
    virtual ~SheetRows() = default;
    SheetRows(const SheetRows&) = delete;
    SheetRows& operator=(const SheetRows&) = delete;

    virtual const QString& name() const = 0;
    virtual bool isHidden() const = 0;
    // The smallest rectangle holding every cell with a value (A1 for a sheet without values), as
    // Worksheet::usedRange. A streamed sheet learns it in one pass, made once.
    virtual CellRange usedRange() const = 0;
    // The used range without a pass of its own where the file declares it (an .xlsx sheet's
    // <dimension>): it stays unconfirmed until a pass reads the whole sheet in order, which
    // confirms it or throws UsedRangeChanged. Otherwise, and once known, usedRange().
    virtual CellRange expectedUsedRange() const { return usedRange(); }
    // Whether expectedUsedRange() handed out a declared range no pass has confirmed yet.
    virtual bool usedRangeUnconfirmed() const { return false; }
    // Confirms a declared range by a pass of its own (for work that cannot be taken back);
    // throws UsedRangeChanged when the used range differs.
    virtual void confirmUsedRange() const {}
    // Visits every row that holds a value or an error cell, rows and their cells ascending.
    // While the used range is unconfirmed, a pass that ends with the sheet confirms it or throws
    // UsedRangeChanged; a pass the visitor ends leaves it unconfirmed.
    virtual void forEachRow(const RowVisitor& visit) const = 0;

    // The cells of `area` (and its error cells) in a sheet held in memory, for the work that needs
    // to look across rows (records in columns). Bounded by the read limits' cell and text counts.
    std::unique_ptr<Worksheet> loadArea(const CellRange& area) const;

protected:
    SheetRows() = default;
    virtual const ReadLimits& limits() const = 0;
    virtual const QString& filePath() const = 0;
};

// A workbook for importing: the worksheets' names, kinds and hidden state, and each worksheet as
// rows. An .xlsx (.xlsm) is read from its file pass by pass: its shared texts and styles are held
// (they are the file's own), its sheets never are, so neither the size of a sheet's part nor
// its cell count is limited beyond what one row or cell may cost. Every other format is read
// whole (Workbook::open, with its limits) and handed out from memory.
class RowWorkbook {
public:
    virtual ~RowWorkbook() = default;
    RowWorkbook(const RowWorkbook&) = delete;
    RowWorkbook& operator=(const RowWorkbook&) = delete;

    // Throws Error with a German message, as Workbook::open does. `limits.progress` hears of the
    // reading while the workbook is opened and in every later pass over a sheet.
    static std::unique_ptr<RowWorkbook> open(const QString& path, const ReadLimits& limits = {});

    // Worksheets only, 1-based, as Workbook counts them.
    virtual int worksheetCount() const = 0;
    virtual const SheetRows& worksheet(int position) const = 0;
    // By name, without regard to case; a missing name or a chart sheet throws Error.
    virtual const SheetRows& worksheet(const QString& name) const = 0;
    virtual int defaultWorksheetPosition() const = 0;
    // Replaces the progress report of later passes (a dialog gives one that processes its events).
    virtual void setProgress(Progress progress) = 0;

protected:
    RowWorkbook() = default;
};

// The rows of a worksheet held in memory (the rows it keeps; nothing is copied).
// `path` is the file the sheet was read from (messages name it).
std::unique_ptr<SheetRows> rowsOf(const Worksheet& sheet, const ReadLimits& limits = {},
                                  const QString& path = {});

// The .xlsx implementation (XlsxReader.cpp).
std::unique_ptr<RowWorkbook> openXlsxRows(const QString& path, const ReadLimits& limits);

} // namespace platform::sheet
