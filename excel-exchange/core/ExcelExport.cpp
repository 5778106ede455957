#include "excel-exchange/core/ExcelExport.h"

#include "excel-exchange/core/TranslationList.h"
#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/RecordSource.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/XlsxStreamWriter.h"

#include <cmath>
#include <vector>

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

// An empty text becomes an invalid value, the same "nothing here" that exportCellValue() returns
// for null.
QVariant asText(FieldType type, const QVariant& value) {
    const QString text = platform::data::valueToText(type, value);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// A value keeps its own cell type only if what it holds fits the type of the field; anything else
// is written as text so that its content survives. An integer field holding "12a" stays "12a",
// where toLongLong() would give 0.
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
        // 999999999999999 is still written as a number, while 1000000000000000 goes out as text
        // with all its digits. Up to this limit the conversion to double below is exact.
        if (n > kExactIntegerLimit || n < -kExactIntegerLimit)
            return asText(type, value);
        return double(n);
    }
    if (platform::data::isFloatType(type)) {
        // NaN and infinity have no form as a number cell, so they take the text route too.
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

namespace {

// Whether a whole number fits a number cell exactly.
bool exactInCell(qint64 n) {
    return n <= kExactIntegerLimit && n >= -kExactIntegerLimit;
}

// The cell kinds the export writes straight from the stored form, by field type.
enum class CellKind : unsigned char { Text, Integer, Boolean, Float, Date, Other };

CellKind cellKindOf(FieldType type) {
    if (platform::data::isTextType(type))
        return CellKind::Text;
    if (platform::data::isIntegerType(type))
        return CellKind::Integer;
    if (type == FieldType::Boolean)
        return CellKind::Boolean;
    if (platform::data::isFloatType(type))
        return CellKind::Float;
    if (type == FieldType::Date)
        return CellKind::Date;
    return CellKind::Other;
}

// Writes the cell of column c of the source's current record: the common values (text, whole
// numbers, flags, finite numbers, dates) straight from the stored form, every other one as
// exportCellValue gives it for the held value. A null value leaves the cell empty.
void writeSourceCell(platform::sheet::XlsxStreamWriter& writer, int row, platform::data::RecordSource& source,
                     int c, CellKind kind) {
    const int column = c + 1;
    switch (kind) {
    case CellKind::Text: {
        const char* utf8 = nullptr;
        qsizetype bytes = 0;
        if (source.utf8(c, utf8, bytes)) {
            // A text field's text is the cell's text; an empty one (or null) leaves the cell empty.
            if (bytes > 0)
                writer.writeUtf8(row, column, utf8, bytes);
            return;
        }
        break;
    }
    case CellKind::Integer: {
        qint64 whole = 0;
        if (source.integer(c, whole) && exactInCell(whole)) {
            writer.writeNumber(row, column, double(whole));
            return;
        }
        break;
    }
    case CellKind::Boolean: {
        bool flag = false;
        if (source.boolean(c, flag)) {
            writer.writeBoolean(row, column, flag);
            return;
        }
        break;
    }
    case CellKind::Float: {
        double number = 0;
        if (source.real(c, number)) {
            writer.writeNumber(row, column, number);
            return;
        }
        break;
    }
    case CellKind::Date: {
        QDate day;
        if (source.date(c, day)) {
            writer.writeCell(row, column, day);
            return;
        }
        break;
    }
    case CellKind::Other:
        break;
    }
    if (!source.isNull(c))
        writer.writeCell(row, column, exportCellValue(source.type(c), source.value(c)));
}

// Writes the headings and one row per record of the table from the chosen source.
ExportResult writeWorkbook(DataSet& table, const TranslationList& translations, const QString& path,
                           const ProgressFn& progress, ExportReading reading) {
    platform::sheet::XlsxStreamWriter writer(path, exportNumberFormats());
    writer.addWorksheet(exportSheetName());
    writeHeadings(writer, table, translations);
    ExportResult result;
    result.fields = table.fieldCount();
    // Counted before the rows are read: no other statement can run on a server's session while
    // its COPY is in progress.
    const int total = table.recordCount();
    const auto source =
        platform::data::openRecordSource(table, platform::data::allFieldIndexes(table), QLocale(), reading);
    std::vector<CellKind> kinds;
    for (int c = 0; c < result.fields; ++c)
        kinds.push_back(cellKindOf(source->type(c)));
    for (int row = 2; source->next(); ++row) {
        for (int c = 0; c < result.fields; ++c)
            writeSourceCell(writer, row, *source, c, kinds[size_t(c)]);
        ++result.records;
        if (progress)
            progress(result.records, total);
    }
    writer.finish();
    return result;
}

} // namespace

ExportResult exportDataSet(DataSet& table, const TranslationList& translations, const QString& path,
                           const ProgressFn& progress) {
    return writeWorkbook(table, translations, path, progress, ExportReading::DataSetOnly);
}

ExportResult exportTable(platform::data::Table& table, const TranslationList& translations,
                         const QString& path, const ProgressFn& progress, ExportReading reading) {
    return writeWorkbook(table, translations, path, progress, reading);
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
