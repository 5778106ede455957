#pragma once

#include "platform/spreadsheet/CellAddress.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace platform::sheet {

// What a sheet of a workbook is. Only worksheets hold cells; chart sheets (and dialog or macro
// sheets) are kept so that the order of the tabs is known, but callers never get them as
// worksheets.
enum class SheetKind { Worksheet, ChartSheet, OtherSheet };

// A cell whose file holds an error value (#N/A, #DIV/0!, ... or a formula whose result is an
// error). The cell itself reads as empty; the reader notes it here so that an import can name it.
struct CellError {
    int row;
    int column;
    QString code; // as the file shows it, for example "#DIV/0!"
};

// One row of a worksheet as a pass over the sheet hands it over.
struct SheetRow {
    struct Cell {
        int column;
        QVariant value; // as Worksheet::cell gives it; a shared text is not copied
    };
    int row = 0;
    std::vector<Cell> cells;       // ascending columns, only cells that hold a value
    std::vector<CellError> errors; // the row's error cells, in the order the reader met them
};

// Called for each row in ascending order; returns false to end the pass early.
using RowVisitor = std::function<bool(const SheetRow& row)>;

// One sheet: a name and a sparse grid of values. Cells are 1-based (row, column). A value is
// a QVariant holding a double, a QString, a bool, a QDate, a QDateTime or a QTime; an invalid
// QVariant is an empty cell. The storage is compact (about 16 bytes per cell plus the
// characters of its text) so that large tables fit in little memory.
class Worksheet {
public:
    Worksheet(const QString& name, SheetKind kind);
    ~Worksheet();
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const QString& name() const { return m_name; }
    SheetKind kind() const { return m_kind; }

    // A sheet the file marks as hidden (or "very hidden"). It stays readable; callers only avoid
    // choosing it by default.
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    // The error cells the reader met, in the order it met them.
    const std::vector<CellError>& errorCells() const { return m_errors; }
    void noteErrorCell(int row, int column, const QString& code) { m_errors.push_back({row, column, code}); }

    // The value of a cell; empty (invalid QVariant) for an empty cell or one outside the grid.
    QVariant cell(int row, int column) const;

    // True for an empty cell and for one whose text is nothing but blanks (as
    // cell(row, column).toString().trimmed() would tell, without making the value).
    bool isBlank(int row, int column) const;

    // Stores a value as it is (numbers stay numbers, texts stay texts). On a sheet formatted as
    // text every value is stored as its text form. An empty value or empty text empties the
    // cell. Throws Error for a cell outside the grid, a text longer than 32,767 characters or an
    // unsupported value type.
    void setCell(int row, int column, const QVariant& value);

    // The cell takes `text` as if it had been typed (see parseTypedText); on a sheet formatted
    // as text it always stays text. Never a formula.
    void setCellText(int row, int column, const QString& text);

    // "Format all cells as text" ("@"): values set afterwards stay text, and the saved file
    // carries the text format so that a spreadsheet program keeps them as text too.
    void setTextFormat(bool on) { m_textFormat = on; }
    bool isTextFormat() const { return m_textFormat; }

    // True when no cell holds a value.
    bool isEmpty() const;
    qint64 cellCount() const;

    // The smallest rectangle that holds every cell with a value. A sheet without values gives
    // the single cell A1, as a spreadsheet program reports it.
    CellRange usedRange() const;

    // The rows (or with `columns` the columns) that hold a cell that is not blank (see isBlank)
    // between `from` and `to` across them, in ascending order. Costs one look at each cell, so
    // that a sheet with one far-away cell is not probed cell by cell.
    std::vector<int> linesWithValues(bool columns, int from, int to) const;

    // Visits every cell with a value, row by row, columns in ascending order.
    void forEachCell(const std::function<void(int row, int column, const QVariant& value)>& visit) const;

    // Visits every row that holds a value or an error cell, ascending, with its error cells;
    // stops when `visit` returns false.
    void forEachRow(const RowVisitor& visit) const;

    // A text held in this sheet's character pool, to be given to more cells without a copy.
    struct TextRef {
        quint64 offset = 0;
        quint32 length = 0; // 0: no text (the cell is emptied)
    };

    // Lowest-level store used by the readers (no text-format or typing rules applied).
    void storeNumber(int row, int column, double value);
    // Copies `text` into the pool; the result lets more cells of this sheet share the copy.
    TextRef storeText(int row, int column, QStringView text);
    // The cell shows a text stored before by storeText on this sheet (shared strings, repeated
    // cells): it costs the 16 bytes of the cell, not another copy of the characters.
    void storeTextRef(int row, int column, TextRef text);
    void storeBool(int row, int column, bool value);
    void storeValue(int row, int column, const QVariant& value);

private:
    friend class Workbook;
    struct Storage;
    void rename(const QString& name) { m_name = name; }

    QString m_name;
    SheetKind m_kind;
    bool m_textFormat = false;
    bool m_hidden = false;
    std::vector<CellError> m_errors;
    std::unique_ptr<Storage> m_cells;
};

} // namespace platform::sheet
