#include "excel-exchange/core/PostgresExport.h"

#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/PostgresCopy.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/XlsxStreamWriter.h"

#include <QHash>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace tavikexcelimex {

using platform::data::FieldType;

namespace {

// Whole numbers a number cell holds exactly (as in exportCellValue).
constexpr qint64 kExactIntegerLimit = 999'999'999'999'999;
// Caches of converted values stay small: a class has few distinct dates.
constexpr qsizetype kMaxCachedCells = 4096;

QString quoted(const QString& name) {
    return platform::data::Connection::quoteIdentifier(name);
}

// The rows in the dataset's order (by the key column that stands for the row id), named as the
// open table read them: no catalogue query.
QString copySql(const platform::data::Table& table) {
    QStringList columns;
    for (const auto& def : table.fieldDefs())
        columns << quoted(def.name);
    const QString key = table.quotedKeyColumn();
    return QStringLiteral("COPY (SELECT %1 FROM %2.%3%4) TO STDOUT")
        .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
             quoted(table.connection().schema()), quoted(table.storedName()),
             key.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + key);
}

// The value the Qt driver hands the dataset layer for a column's COPY text: numbers and flags
// typed, everything else (dates and times in ISO form) as text, which fromStorage reads.
QVariant rawValue(FieldType type, const QByteArray& value) {
    bool ok = false;
    if (platform::data::isIntegerType(type)) {
        const qlonglong v = value.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(QString::fromUtf8(value));
    }
    if (platform::data::isFloatType(type)) {
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(QString::fromUtf8(value));
    }
    if (type == FieldType::Boolean && (value == "t" || value == "f"))
        return value == "t";
    return QString::fromUtf8(value);
}

QVariant cellOf(FieldType type, const char* field, qsizetype size) {
    return exportCellValue(
        type, platform::data::fromStorage(type, rawValue(type, platform::data::copyTextValue(field, size))));
}

} // namespace

bool postgresExportSuits(const platform::data::Table& table) {
    if (!platform::data::postgresHandleOf(table.connection()))
        return false;
    for (const auto& def : table.fieldDefs())
        if (platform::data::isBinaryType(def.type))
            return false;
    return true;
}

ExportResult exportPostgresRows(const platform::data::Table& table, platform::sheet::XlsxStreamWriter& writer,
                                const ProgressFn& progress) {
    const auto& defs = table.fieldDefs();
    const int fields = int(defs.size());
    std::vector<FieldType> types;
    for (const auto& def : defs)
        types.push_back(def.type);
    // Counted before the copy starts: the count may read the record list, and no other
    // statement can run on the session while a COPY is in progress.
    const int total = table.recordCount();
    platform::data::PostgresCopyOut copy(table.connection(), copySql(table));

    // Stored text -> the cell it gives, per column, for the values that take the dataset's
    // conversions (dates above all).
    std::vector<QHash<QByteArray, QVariant>> cells(static_cast<size_t>(fields));
    QByteArray text; // a text cell's UTF-8 with the NUL byte the writer wants after it
    ExportResult result;
    result.fields = fields;
    int row = 2;
    const char* line = nullptr;
    qsizetype lineSize = 0;
    while (copy.next(line, lineSize)) {
        // Tabs inside values are escaped: every tab ends a field.
        const char* p = line;
        const char* end = line + lineSize;
        for (int c = 0; c < fields; ++c) {
            const char* field = p;
            while (p != end && *p != '\t')
                ++p;
            const qsizetype size = p - field;
            if (p != end)
                ++p;
            if (size == 2 && field[0] == '\\' && field[1] == 'N')
                continue; // null: an empty cell
            const FieldType type = types[size_t(c)];
            const int column = c + 1;
            if (platform::data::isTextType(type)) {
                // A text field's text is the cell's text; an empty one leaves the cell empty.
                if (size == 0)
                    continue;
                if (std::memchr(field, '\\', size_t(size)))
                    text = platform::data::copyTextValue(field, size);
                else {
                    text.resize(0); // keeps its memory from cell to cell
                    text.append(field, size);
                }
                writer.writeUtf8(row, column, text.constData(), text.size());
                continue;
            }
            if (platform::data::isIntegerType(type)) {
                qint64 v = 0;
                const auto [at, error] = std::from_chars(field, field + size, v);
                if (error == std::errc() && at == field + size && v <= kExactIntegerLimit &&
                    v >= -kExactIntegerLimit) {
                    writer.writeNumber(row, column, double(v));
                    continue;
                }
            } else if (type == FieldType::Boolean && size == 1 && (field[0] == 't' || field[0] == 'f')) {
                writer.writeBoolean(row, column, field[0] == 't');
                continue;
            } else if (platform::data::isFloatType(type)) {
                double d = 0;
                const auto [at, error] = std::from_chars(field, field + size, d);
                if (error == std::errc() && at == field + size && std::isfinite(d)) {
                    writer.writeNumber(row, column, d);
                    continue;
                }
            }
            const QByteArray stored = QByteArray::fromRawData(field, size);
            auto& cache = cells[size_t(c)];
            auto it = cache.constFind(stored);
            if (it == cache.constEnd()) {
                if (cache.size() >= kMaxCachedCells)
                    cache.clear();
                it = cache.insert(QByteArray(field, size), cellOf(type, field, size));
            }
            writer.writeCell(row, column, it.value());
        }
        ++row;
        ++result.records;
        if (progress)
            progress(result.records, total);
    }
    return result;
}

} // namespace tavikexcelimex
