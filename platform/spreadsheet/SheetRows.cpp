/*
 * Gives a row-by-row view of a workbook whatever its format. Opening looks at the file: an Excel
 * zip package goes to the streaming reader, anything else is loaded whole and each of its
 * worksheets wrapped in an adapter that forwards to the sheet in memory. Loading an area works
 * through the common interface alone, collecting the rows of one pass into a sheet of its own.
 */
#include "platform/spreadsheet/SheetRows.h"

#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/zip/ZipPackage.h"

#include <QFile>
#include <QFileInfo>

namespace platform::sheet {

namespace {

class WorksheetRows final : public SheetRows {
public:
    WorksheetRows(const Worksheet& sheet, const ReadLimits& limits, const QString& path)
        : m_sheet(sheet), m_limits(limits), m_path(path) {}
    const QString& name() const override { return m_sheet.name(); }
    bool isHidden() const override { return m_sheet.isHidden(); }
    CellRange usedRange() const override { return m_sheet.usedRange(); }
    void forEachRow(const RowVisitor& visit) const override { m_sheet.forEachRow(visit); }

protected:
    const ReadLimits& limits() const override { return m_limits; }
    const QString& filePath() const override { return m_path; }

private:
    // Borrowed: the sheet must outlive this object. The limits and the path are copies.
    const Worksheet& m_sheet;
    ReadLimits m_limits;
    QString m_path;
};

// A workbook of another format than .xlsx: read whole, its sheets handed out from memory.
class MemoryRowWorkbook final : public RowWorkbook {
public:
    // The rows are built from m_book, since `book` has been moved from by then. They refer to its
    // worksheets, which sit behind unique_ptr and keep their addresses.
    MemoryRowWorkbook(Workbook book, const ReadLimits& limits, const QString& path)
        : m_book(std::move(book)) {
        ReadLimits kept = limits;
        kept.progress = nullptr; // nothing is read after opening
        for (int i = 1; i <= m_book.worksheetCount(); ++i)
            m_rows.push_back(rowsOf(m_book.worksheet(i), kept, path));
    }
    int worksheetCount() const override { return int(m_rows.size()); }
    const SheetRows& worksheet(int position) const override {
        m_book.worksheet(position); // throws the workbook's message for a position it lacks
        return *m_rows[size_t(position - 1)];
    }
    const SheetRows& worksheet(const QString& name) const override {
        const Worksheet& sheet = m_book.worksheet(name);
        // The workbook has already resolved the name without regard to case, so the rows are found
        // by the address of the name string: both sides refer to the name held by the same
        // Worksheet.
        for (const auto& rows : m_rows)
            if (&rows->name() == &sheet.name())
                return *rows;
        return *m_rows.front(); // not reached: every worksheet has its rows
    }
    int defaultWorksheetPosition() const override { return m_book.defaultWorksheetPosition(); }
    void setProgress(Progress) override {} // nothing is read after opening

private:
    Workbook m_book;
    std::vector<std::unique_ptr<SheetRows>> m_rows;
};

// An Office Open XML package, not an OpenDocument one (the test Workbook::open makes).
bool isXlsxPackage(const QString& path, const ReadLimits& limits) {
    QFile file(path);
    // A file that cannot be opened or lacks the zip signature is turned away before a package is
    // built from it.
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != QByteArray("PK\x03\x04", 4))
        return false;
    file.close();
    const zip::ZipPackage package(
        path,
        QFileInfo(path).suffix().compare(QStringLiteral("ods"), Qt::CaseInsensitive) == 0
            ? zip::openDocumentSpreadsheet()
            : zip::excelWorkbook(),
        {limits.maxEntryBytes, limits.maxWorkbookBytes});
    // Only a package with content.xml and neither of the two Office Open XML parts is refused; one
    // with none of the three still counts as .xlsx.
    return !(package.contains(QStringLiteral("content.xml")) &&
             !package.contains(QStringLiteral("xl/workbook.xml")) &&
             !package.contains(QStringLiteral("_rels/.rels")));
}

} // namespace

std::unique_ptr<Worksheet> SheetRows::loadArea(const CellRange& area) const {
    auto sheet = std::make_unique<Worksheet>(name(), SheetKind::Worksheet);
    sheet->setHidden(isHidden());
    CellBudget budget(filePath(), limits().maxCells, limits().maxTextChars);
    forEachRow([&](const SheetRow& row) {
        // Rows arrive ascending, so the first one below the area ends the pass and spares reading
        // the rest of a streamed sheet.
        if (row.row > area.lastRow)
            return false;
        if (row.row < area.firstRow)
            return true;
        for (const SheetRow::Cell& cell : row.cells) {
            if (cell.column < area.firstColumn || cell.column > area.lastColumn)
                continue;
            // The budget is charged only for cells inside the area, and before they are stored.
            budget.take();
            if (cell.value.typeId() == QMetaType::QString)
                budget.takeText(static_cast<const QString*>(cell.value.constData())->size());
            sheet->storeValue(row.row, cell.column, cell.value);
        }
        for (const CellError& e : row.errors)
            if (e.column >= area.firstColumn && e.column <= area.lastColumn)
                sheet->noteErrorCell(e.row, e.column, e.code);
        return true;
    });
    return sheet;
}

std::unique_ptr<SheetRows> rowsOf(const Worksheet& sheet, const ReadLimits& limits, const QString& path) {
    return std::make_unique<WorksheetRows>(sheet, limits, path);
}

std::unique_ptr<RowWorkbook> RowWorkbook::open(const QString& path, const ReadLimits& limits) {
    if (QFileInfo(path).isFile() && isXlsxPackage(path, limits))
        return openXlsxRows(path, limits);
    return std::make_unique<MemoryRowWorkbook>(Workbook::open(path, limits), limits, path);
}

} // namespace platform::sheet
