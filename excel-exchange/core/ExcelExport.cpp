#include "excel-exchange/core/ExcelExport.h"

#include "excel-exchange/core/PostgresExport.h"
#include "excel-exchange/core/SqliteExport.h"
#include "excel-exchange/core/TranslationList.h"
#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/XlsxStreamWriter.h"

#include <cmath>

namespace tavikexcelimex {

using platform::data::DataSet;
using platform::data::FieldType;

namespace {

// Whole numbers a number cell holds exactly: spreadsheet programs keep 15 significant digits.
constexpr qint64 kExactIntegerLimit = 999'999'999'999'999;

// The name of the one worksheet, as a new workbook of a spreadsheet program calls it.
QString exportSheetName() {
    return QStringLiteral("Tabelle1");
}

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

namespace {

platform::sheet::XlsxNumberFormats exportNumberFormats() {
    platform::sheet::XlsxNumberFormats formats;
    formats.date = exportDateFormat();
    return formats;
}

void writeHeadings(platform::sheet::XlsxStreamWriter& writer, const platform::data::DataSet& table,
                   const TranslationList& translations) {
    // Headings are texts whatever they look like.
    for (int i = 0; i < table.fieldCount(); ++i)
        writer.writeCell(1, i + 1, translations.translation(table.fields(i).name()));
}

} // namespace

ExportResult exportDataSet(DataSet& table, const TranslationList& translations, const QString& path,
                           const ProgressFn& progress) {
    platform::sheet::XlsxStreamWriter writer(path, exportNumberFormats());
    writer.addWorksheet(exportSheetName());
    writeHeadings(writer, table, translations);

    ExportResult result;
    result.fields = table.fieldCount();
    const int total = table.recordCount();
    int row = 2;
    table.first();
    while (!table.eof()) {
        for (int i = 0; i < result.fields; ++i) {
            const platform::data::Field& field = table.fields(i);
            writer.writeCell(row, i + 1, exportCellValue(field.type(), field.value()));
        }
        ++row;
        ++result.records;
        if (progress)
            progress(result.records, total);
        table.next();
    }
    writer.finish();
    return result;
}

ExportResult exportTable(platform::data::Table& table, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress, ExportReading reading) {
    if (reading == ExportReading::DataSetOnly)
        return exportDataSet(table, translations, path, progress);
    sqlite3* db = platform::data::sqliteHandleOf(table);
    if (!db && !postgresExportSuits(table))
        return exportDataSet(table, translations, path, progress);
    platform::sheet::XlsxStreamWriter writer(path, exportNumberFormats());
    writer.addWorksheet(exportSheetName());
    writeHeadings(writer, table, translations);
    const ExportResult result =
        db ? exportSqliteRows(table, db, writer, progress) : exportPostgresRows(table, writer, progress);
    writer.finish();
    return result;
}

ExportResult exportNames(platform::data::Connection& connection, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress, ExportReading reading) {
    platform::data::Table names(connection, exportTableName());
    names.open();
    const ExportResult result = exportTable(names, translations, path, progress, reading);
    names.close();
    return result;
}

} // namespace tavikexcelimex
