#pragma once

#include <QString>
#include <QStringView>

namespace platform::sheet {

// The grid of a worksheet: rows 1..1,048,576, columns 1..16,384 (A..XFD).
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Column number -> letters in A1 style: 1 -> "A", 26 -> "Z", 27 -> "AA", 703 -> "AAA".
// A column below 1 gives an empty text.
QString columnLetters(int column);

// Letters -> column number ("A" -> 1, "AA" -> 27); case is ignored. Anything that is not a
// column of the grid (empty, other characters, beyond XFD) gives 0.
int columnNumber(QStringView letters);

// "B3", or "$B$3" when absolute.
QString cellAddress(int row, int column, bool absolute = true);

// Reads "B3" or "$B$3"; false when the text is no cell of the grid.
bool parseCellAddress(QStringView text, int& row, int& column);

// A rectangle of cells, 1-based and inclusive.
struct CellRange {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    int rowCount() const { return lastRow - firstRow + 1; }
    int columnCount() const { return lastColumn - firstColumn + 1; }
    // "$B$3:$F$20"; a single cell has no ":" ("$B$3").
    QString address(bool absolute = true) const;
    bool operator==(const CellRange&) const = default;
};

} // namespace platform::sheet
