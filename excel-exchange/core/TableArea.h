#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>

namespace platform::sheet {
class Worksheet;
class SheetRows;
} // namespace platform::sheet

namespace tavikexcelimex {

// Where the table lies on a sheet: 1-based start row/column and end row/column (column 1 is A).
struct TableArea {
    int AZeile = 1;
    int ASpalte = 1;
    int EZeile = 1;
    int ESpalte = 1;
    bool operator==(const TableArea&) const = default;
};

// How the records lie in the area, and whether its first row (records in rows) or first
// column (records in columns) holds the headings.
struct TableLayout {
    bool headingsFirst = false;    // "Überschriften in erster Zeile"
    bool recordsInColumns = false; // "Datensätze in Spalten"
};

// A1 letters read as a number of base 26 (A=1 … Z=26, AA=27, BA=53); 0 when there are no
// letters or the number leaves the sheet's grid.
int columnFromLetters(const QString& letters);

// The area from the used range as a spreadsheet program reports it: the end from its last
// cell, the start from the top-left cell of its address ("$B$3:$F$20" or "$B$3"). Letters and
// digits of that cell are collected separately; a part that cannot be read gives 1.
TableArea areaFromUsedRange(const QString& address, int lastRow, int lastColumn);

// The area of the used range of a sheet (an empty sheet gives A1 to A1).
TableArea recognizeArea(const platform::sheet::Worksheet& sheet);
// The same for a sheet read row by row (a streamed sheet takes one pass).
TableArea recognizeArea(const platform::sheet::SheetRows& sheet);
// The same from the used range the sheet declares, without a pass of its own (SheetRows::
// expectedUsedRange): the passes after it confirm it or throw platform::sheet::UsedRangeChanged.
TableArea recognizeExpectedArea(const platform::sheet::SheetRows& sheet);

// The area limited to the sheet's grid and ordered, so that typed numbers such as 0 or
// 2,000,000,000 never make a loop over cells that cannot exist.
TableArea clampToGrid(const TableArea& area);

// Headings are kept up to this many characters.
constexpr qsizetype kMaxHeadingChars = 255;

// The text of a heading cell: its value as text in the locale's form, with blanks and control
// characters removed at both ends, at most kMaxHeadingChars long.
QString headingText(const QVariant& value, const QLocale& locale = QLocale());

// The heading list of an area: with headingsFirst and a sheet, the trimmed texts of the first
// row (records in rows) or the first column (records in columns), an empty cell giving an empty
// entry; otherwise Feld1 … FeldN with one name per column (rows) or row (columns).
QStringList readHeadings(const platform::sheet::Worksheet* sheet, const TableArea& area,
                         const TableLayout& layout, const QLocale& locale = QLocale());
// The same from a sheet read row by row: records in rows read the rows up to the heading row.
QStringList readHeadings(const platform::sheet::SheetRows* sheet, const TableArea& area,
                         const TableLayout& layout, const QLocale& locale = QLocale());
// Without a sheet: Feld1 … FeldN.
inline QStringList readHeadings(std::nullptr_t, const TableArea& area, const TableLayout& layout,
                                const QLocale& locale = QLocale()) {
    return readHeadings(static_cast<const platform::sheet::Worksheet*>(nullptr), area, layout, locale);
}

} // namespace tavikexcelimex
