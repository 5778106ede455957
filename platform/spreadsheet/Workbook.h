#pragma once

#include "platform/spreadsheet/Worksheet.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform::sheet {

// Called now and then during long work (every few thousand cells or every chunk of a file) so
// that a window can process its events and show progress. `total` may be 0 when unknown.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Limits that keep a hostile file from exhausting memory, and the progress report of a read.
struct ReadLimits {
    // An entry of a zip container that inflates past this many bytes is refused.
    qint64 maxEntryBytes = qint64(256) * 1024 * 1024;
    // A workbook whose parts inflate to more bytes than this in all is refused (each part is
    // counted as often as it is read).
    qint64 maxWorkbookBytes = qint64(1024) * 1024 * 1024;
    // A workbook whose texts need more characters than this is refused: every text the reader
    // keeps counts (a shared or repeated text once per sheet that shows it).
    qint64 maxTextChars = 200'000'000;
    // A workbook with more cells holding a value than this is refused.
    qint64 maxCells = 10'000'000;
    // Reports the bytes of the part being read.
    Progress progress;
};

// An in-memory workbook: an ordered list of named sheets. Saved as .xlsx; opened from .xlsx,
// .xlsm, .xls and .ods. Every failure is a platform::Error with a German message.
class Workbook {
public:
    // A workbook without sheets (readers fill it); see create() for a new user workbook.
    Workbook();
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // A new workbook of one empty worksheet named "Tabelle1".
    static Workbook create();

    // Reads a workbook file. The format is taken from the file's first bytes and its extension:
    // .xlsx/.xlsm (zip), .ods (zip), .xls (OLE compound file, Excel 5 to 2003). An .xls of an
    // older Excel (or of Excel 5/95 in a code page the system cannot convert) is converted by LibreOffice
    // when `soffice` is installed; otherwise the error asks for .xlsx.
    static Workbook open(const QString& path, const ReadLimits& limits = {});

    // Writes the workbook as .xlsx: to a temporary file beside `path`, renamed over `path` only
    // when complete, so an older file survives every failure.
    void saveAs(const QString& path, const Progress& progress = {}) const;

    // Every sheet in tab order, worksheets and others.
    int sheetCount() const { return int(m_sheets.size()); }
    // 0-based position among all sheets.
    Worksheet& sheetAt(int index);
    const Worksheet& sheetAt(int index) const;

    // Worksheets only (chart sheets are left out), 1-based as the callers count.
    int worksheetCount() const;
    Worksheet& worksheet(int position);
    const Worksheet& worksheet(int position) const;
    // By name (compared without regard to case, as spreadsheet programs do). A name that is
    // missing, or names a chart sheet, throws Error.
    Worksheet& worksheet(const QString& name);
    const Worksheet& worksheet(const QString& name) const;
    QStringList worksheetNames() const;

    // The sheet the file marks as active (0-based among all sheets; 0 when the file says none).
    int activeSheetIndex() const { return m_activeSheet; }
    void setActiveSheetIndex(int index) { m_activeSheet = index; }
    // The worksheet to offer first (1-based among worksheets): the active sheet when it is a
    // visible worksheet, else the first visible worksheet, else the first worksheet; 0 when the
    // workbook has no worksheet.
    int defaultWorksheetPosition() const;

    // Appends a sheet. The name must be 1..31 characters without : \ / ? * [ ], must not start
    // or end with an apostrophe and must differ (ignoring case) from every other sheet's name.
    Worksheet& addWorksheet(const QString& name);
    Worksheet& addSheet(const QString& name, SheetKind kind);
    void renameSheet(Worksheet& sheet, const QString& name);

    // Throws Error when `name` cannot be a sheet name in this workbook (other than `except`).
    void checkSheetName(const QString& name, const Worksheet* except = nullptr) const;

private:
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    // Every sheet by its case-folded name, so that a new name is checked in constant time and a
    // file of many sheets is read in linear time.
    QHash<QString, const Worksheet*> m_foldedNames;
    int m_activeSheet = 0;
};

} // namespace platform::sheet
