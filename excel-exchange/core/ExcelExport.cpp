#include "excel-exchange/core/ExcelExport.h"

#include "excel-exchange/core/TranslationList.h"
#include "platform/core/Error.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/SpreadsheetApp.h"

namespace tavikexcelimex {

using platform::data::DataSet;

ExportResult exportDataSet(DataSet& table, const TranslationList& translations, const QString& path,
                           const ProgressFn& progress) {
    platform::sheet::SpreadsheetApp excel;
    excel.setVisible(false);
    platform::sheet::Worksheet& sheet = excel.addWorkbook().worksheet(1);

    ExportResult result;
    result.fields = table.fieldCount();
    for (int i = 0; i < result.fields; ++i)
        sheet.setCellText(1, i + 1, translations.translation(table.fields(i).name()));

    const int total = table.recordCount();
    int row = 2;
    table.first();
    while (!table.eof()) {
        for (int i = 0; i < result.fields; ++i) {
            const QString text = table.fields(i).asString();
            if (!text.isEmpty())
                sheet.setCellText(row, i + 1, text);
        }
        ++row;
        ++result.records;
        if (progress)
            progress(result.records, total);
        table.next();
    }
    excel.activeWorkbook().saveAs(path);
    excel.quit();
    return result;
}

ExportResult exportNames(platform::data::Connection& connection, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress) {
    platform::data::Table names(connection, exportTableName());
    names.open();
    ExportResult result = exportDataSet(names, translations, path, progress);
    names.close();
    return result;
}

} // namespace tavikexcelimex
