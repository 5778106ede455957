/*
 * Streams the worksheets of a book, in sheet order, into one writer and counts cells for the
 * progress report on the way. The target is replaced at the very end, so an exception from a cell,
 * or from the progress callback, abandons the export.
 */
#include "platform/spreadsheet/XlsxWriter.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/XlsxStreamWriter.h"

namespace platform::sheet {

void writeXlsx(const Workbook& book, const QString& path, const Progress& progress,
               const XlsxNumberFormats& formats) {
    if (book.worksheetCount() == 0)
        throw Error(QStringLiteral("Eine Arbeitsmappe ohne Tabellenblatt kann nicht gespeichert werden."),
                    QStringLiteral("no worksheet"));
    XlsxStreamWriter writer(path, formats);
    qint64 total = 0;
    for (int i = 0; i < book.sheetCount(); ++i)
        total += book.sheetAt(i).kind() == SheetKind::Worksheet ? book.sheetAt(i).cellCount() : 0;
    qint64 done = 0;
    for (int i = 0; i < book.sheetCount(); ++i) {
        const Worksheet& sheet = book.sheetAt(i);
        // Chart and macro sheets carry no cells of ours; only worksheets are written.
        if (sheet.kind() != SheetKind::Worksheet)
            continue;
        writer.addWorksheet(sheet.name(), sheet.isTextFormat());
        sheet.forEachCell([&](int row, int column, const QVariant& value) {
            // `done` moves only when there is a callback. The mask picks cell 4096, 8192 and so
            // on: a book of 5000 cells reports once here and once after the loop.
            if (progress && (++done & 4095) == 0)
                progress(done, total);
            writer.writeCell(row, column, value);
        });
    }
    if (progress)
        progress(total, total);
    writer.finish();
}

} // namespace platform::sheet
