#include "excel-exchange/core/ExcelExport.h"

#include "excel-exchange/core/TranslationList.h"
#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/SpreadsheetApp.h"
#include "platform/spreadsheet/XlsxWriter.h"

#include <cmath>

namespace tavikexcelimex {

using platform::data::DataSet;
using platform::data::FieldType;

namespace {

// Whole numbers a number cell holds exactly: spreadsheet programs keep 15 significant digits.
constexpr qint64 kExactIntegerLimit = 999'999'999'999'999;

QVariant asText(FieldType type, const QVariant& value) {
    const QString text = platform::data::valueToText(type, value);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

QVariant exportCellValue(FieldType type, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    const int held = value.typeId();
    if (platform::data::isTextType(type))
        return asText(type, value);
    if (platform::data::isIntegerType(type)) {
        if (held != QMetaType::LongLong && held != QMetaType::Int)
            return asText(type, value);
        const qint64 n = value.toLongLong();
        if (n > kExactIntegerLimit || n < -kExactIntegerLimit)
            return asText(type, value);
        return double(n);
    }
    if (platform::data::isFloatType(type)) {
        if (held != QMetaType::Double || !std::isfinite(value.toDouble()))
            return asText(type, value);
        return value.toDouble();
    }
    switch (type) {
    case FieldType::Boolean:
        return held == QMetaType::Bool ? value : asText(type, value);
    case FieldType::Date:
        return held == QMetaType::QDate && value.toDate().isValid() ? value : asText(type, value);
    case FieldType::Time:
        return held == QMetaType::QTime && value.toTime().isValid() ? value : asText(type, value);
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        return held == QMetaType::QDateTime && value.toDateTime().isValid() ? value : asText(type, value);
    default:
        return asText(type, value);
    }
}

ExportResult exportDataSet(DataSet& table, const TranslationList& translations, const QString& path,
                           const ProgressFn& progress) {
    platform::sheet::SpreadsheetApp excel;
    excel.setVisible(false);
    platform::sheet::Worksheet& sheet = excel.addWorkbook().worksheet(1);

    ExportResult result;
    result.fields = table.fieldCount();
    // Headings are texts whatever they look like.
    for (int i = 0; i < result.fields; ++i)
        sheet.setCell(1, i + 1, translations.translation(table.fields(i).name()));

    const int total = table.recordCount();
    int row = 2;
    table.first();
    while (!table.eof()) {
        for (int i = 0; i < result.fields; ++i) {
            const platform::data::Field& field = table.fields(i);
            const QVariant cell = exportCellValue(field.type(), field.value());
            if (cell.isValid())
                sheet.setCell(row, i + 1, cell);
        }
        ++row;
        ++result.records;
        if (progress)
            progress(result.records, total);
        table.next();
    }
    platform::sheet::XlsxNumberFormats formats;
    formats.date = exportDateFormat();
    platform::sheet::writeXlsx(excel.activeWorkbook(), path, {}, formats);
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
