#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <memory>
#include <vector>

namespace platform::sheet {

// The spreadsheet "application" the add-ons drive in place of an automation server. It holds
// the workbooks a dialog works with and hands out references to them and to their
// worksheets; no other program is started. The operations follow what the callers need:
//
//   SpreadsheetApp app;                 // connect application
//   app.setVisible(false);              // hide application (nothing is ever shown)
//   Workbook& book = app.addWorkbook(); // add workbook: one worksheet "Tabelle1"
//   Worksheet& sheet = book.worksheet(1);
//   sheet.setCellText(1, 1, "Name");    // cell value set, parsed as if typed
//   sheet.setTextFormat(true);          // format all cells as text ("@")
//   book.saveAs(path);                  // save as .xlsx, safely replacing an older file
//   app.quit();                         // release handles / quit
//
//   Workbook& in = app.openWorkbook(path);       // open workbook; becomes the active one
//   in.worksheetCount(); in.worksheet(i).name(); // count worksheets, sheet name
//   CellRange used = sheet.usedRange();          // used range
//   used.address();                              // "$B$3:$F$20"
//   used.lastRow; used.lastColumn;               // last cell
//   sheet.cell(r, c);                            // cell value get (QVariant)
//   cellText(sheet.cell(r, c));                  // its text in the user's locale
class SpreadsheetApp {
public:
    SpreadsheetApp() = default;
    SpreadsheetApp(const SpreadsheetApp&) = delete;
    SpreadsheetApp& operator=(const SpreadsheetApp&) = delete;

    // Nothing to attach to or show: the engine works on files alone.
    void setVisible(bool) {}

    // A new workbook of one worksheet "Tabelle1"; it becomes the active workbook.
    Workbook& addWorkbook();
    // Reads a workbook file (see Workbook::open); it becomes the active workbook. Throws Error.
    Workbook& openWorkbook(const QString& path, const ReadLimits& limits = {});
    // The workbook added or opened last; throws Error when there is none.
    Workbook& activeWorkbook();

    int workbookCount() const { return int(m_books.size()); }
    // Drops one workbook (references to it and its sheets become invalid).
    void closeWorkbook(Workbook& book);
    // Drops every workbook.
    void quit();

private:
    std::vector<std::unique_ptr<Workbook>> m_books;
};

} // namespace platform::sheet
