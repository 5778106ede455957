#pragma once

#include "platform/spreadsheet/XlsxWriter.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <memory>

namespace platform::sheet {

// Writes an Office Open XML workbook cell by cell without holding the sheets in memory: rows go
// straight into libxlsxwriter's constant-memory writer, which keeps only the current row and
// spools the finished ones to a temporary file. Cells must come row by row from the top, and
// within a row from left to right (as Worksheet::forEachCell and a table read in record order
// give them). The workbook is written to a temporary file beside `path` and renamed over it by
// finish(); a writer destroyed before that leaves the older file as it was. Every failure is a
// platform::Error naming `path`.
class XlsxStreamWriter {
public:
    explicit XlsxStreamWriter(const QString& path, const XlsxNumberFormats& formats = {});
    ~XlsxStreamWriter();
    XlsxStreamWriter(const XlsxStreamWriter&) = delete;
    XlsxStreamWriter& operator=(const XlsxStreamWriter&) = delete;

    // Starts the next worksheet; the cells written after it go there. With `textFormat` every
    // column carries the text format "@" and so do the string cells.
    void addWorksheet(const QString& name, bool textFormat = false);

    // Row and column count from 1. Texts become string cells, numbers number cells, booleans
    // boolean cells, dates and times numbers with the matching number format; an invalid value
    // or an empty text writes nothing.
    void writeCell(int row, int column, const QVariant& value);
    // A string cell from its UTF-8 bytes, which end with a NUL byte at utf8[bytes] (as SQLite
    // gives them): no conversion and no copy for texts read as UTF-8.
    void writeUtf8(int row, int column, const char* utf8, qsizetype bytes);
    void writeNumber(int row, int column, double value);
    void writeBoolean(int row, int column, bool value);
    void writeDate(int row, int column, int year, int month, int day);

    // Completes the workbook and renames it over the target.
    void finish();

private:
    void writeText(int row, int column, QStringView text);
    void check(int error);

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::sheet
