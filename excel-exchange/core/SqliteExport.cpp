#include "excel-exchange/core/SqliteExport.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/Table.h"
#include "platform/spreadsheet/XlsxStreamWriter.h"

#include <QHash>
#include <QSqlError>
#include <sqlite3.h>
#include <vector>

namespace tavikexcelimex {

using platform::data::FieldType;

namespace {

// Whole numbers a number cell holds exactly (as in exportCellValue).
constexpr qint64 kExactIntegerLimit = 999'999'999'999'999;
// Caches of converted dates stay small: a class has few distinct dates.
constexpr qsizetype kMaxCachedDates = 4096;

[[noreturn]] void fail(sqlite3* db, const platform::data::Table& table, int rc) {
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    table.connection().addError(
        QSqlError(QStringLiteral("SQLite"), reason, QSqlError::StatementError, QString::number(rc)));
    throw platform::Error(
        QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden: %2").arg(table.tableName(), reason),
        QStringLiteral("SQLite-Fehler %1").arg(rc));
}

// The value the Qt SQLite driver gives for a column: the dataset layer's raw value.
QVariant rawValue(sqlite3_stmt* stmt, int c) {
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                          sqlite3_column_bytes(stmt, c));
    case SQLITE_NULL:
        return {};
    default: {
        const auto* data = static_cast<const QChar*>(sqlite3_column_text16(stmt, c));
        return QString(data, sqlite3_column_bytes16(stmt, c) / 2);
    }
    }
}

} // namespace

ExportResult exportSqliteRows(const platform::data::Table& table, sqlite3* db,
                              platform::sheet::XlsxStreamWriter& writer, const ProgressFn& progress) {
    const auto& defs = table.fieldDefs();
    const int fields = int(defs.size());
    QStringList columns;
    std::vector<FieldType> types;
    for (const auto& def : defs) {
        columns << platform::data::Connection::quoteIdentifier(def.name);
        types.push_back(def.type);
    }
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                               .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
                                    platform::data::Connection::quoteIdentifier(table.tableName()))
                               .toUtf8();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, table, rc);
    struct Finalize {
        sqlite3_stmt* stmt;
        ~Finalize() { sqlite3_finalize(stmt); }
    } finalize{stmt};

    // Stored date text -> the cell it gives, per column.
    std::vector<QHash<QByteArray, QVariant>> dates(static_cast<size_t>(fields));
    ExportResult result;
    result.fields = fields;
    const int total = table.recordCount();
    int row = 2;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < fields; ++c) {
            const int storage = sqlite3_column_type(stmt, c);
            if (storage == SQLITE_NULL)
                continue;
            const FieldType type = types[size_t(c)];
            const int column = c + 1;
            if (storage == SQLITE_TEXT && platform::data::isTextType(type)) {
                // A text field's text is the cell's text; an empty one leaves the cell empty.
                const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                const int bytes = sqlite3_column_bytes(stmt, c);
                if (bytes > 0)
                    writer.writeUtf8(row, column, utf8, bytes);
                continue;
            }
            if (storage == SQLITE_INTEGER) {
                const qint64 v = sqlite3_column_int64(stmt, c);
                if (platform::data::isIntegerType(type) && v <= kExactIntegerLimit &&
                    v >= -kExactIntegerLimit) {
                    writer.writeNumber(row, column, double(v));
                    continue;
                }
                if (type == FieldType::Boolean) {
                    writer.writeBoolean(row, column, v != 0);
                    continue;
                }
            }
            if (storage == SQLITE_TEXT && type == FieldType::Date) {
                const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                const QByteArray stored = QByteArray::fromRawData(utf8, sqlite3_column_bytes(stmt, c));
                auto& cache = dates[size_t(c)];
                auto it = cache.constFind(stored);
                if (it == cache.constEnd()) {
                    const QVariant cell =
                        exportCellValue(type, platform::data::fromStorage(type, QString::fromUtf8(stored)));
                    if (cache.size() >= kMaxCachedDates)
                        cache.clear();
                    it = cache.insert(QByteArray(stored.constData(), stored.size()), cell);
                }
                writer.writeCell(row, column, it.value());
                continue;
            }
            writer.writeCell(row, column,
                             exportCellValue(type, platform::data::fromStorage(type, rawValue(stmt, c))));
        }
        ++row;
        ++result.records;
        if (progress)
            progress(result.records, total);
    }
    if (rc != SQLITE_DONE)
        fail(db, table, rc);
    return result;
}

} // namespace tavikexcelimex
