#include "platform/data/SqliteAppender.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/Table.h"

#include <QSqlError>
#include <sqlite3.h>

namespace platform::data {

namespace {

// Caches of converted texts stay small: a class has few distinct dates, flags and numbers.
constexpr qsizetype kMaxCachedTexts = 4096;

QString quoted(const QString& name) {
    return Connection::quoteIdentifier(name);
}

[[noreturn]] void fail(sqlite3* db, const QString& message, Connection& connection, int rc) {
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    connection.addError(
        QSqlError(QStringLiteral("SQLite"), reason, QSqlError::StatementError, QString::number(rc)));
    throw Error(message + QStringLiteral(": ") + reason, QStringLiteral("SQLite-Fehler %1").arg(rc));
}

sqlite3_stmt* prepare(sqlite3* db, const QString& sql, Connection& connection) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, QStringLiteral("Die Tabelle kann nicht gelesen werden"), connection, rc);
    return stmt;
}


} // namespace

SqliteAppender::SqliteAppender(Table& table, const QStringList& fieldNames)
    : m_table(table), m_db(sqliteHandleOf(table)) {
    if (!m_db)
        throw Error(QStringLiteral("Die Tabelle liegt nicht in einer SQLite-Datenbank."));
    QStringList columns;
    QStringList marks;
    for (const QString& name : fieldNames) {
        const auto& field = table.fieldByName(name);
        m_types << field.type();
        m_names << field.name();
        columns << quoted(field.name());
        marks << QStringLiteral("?");
    }
    m_converted.resize(m_types.size());
    m_utf8.resize(m_types.size());
    m_stmt = prepare(
        m_db,
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quoted(table.tableName()), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        table.connection());
}

SqliteAppender::~SqliteAppender() {
    sqlite3_finalize(m_stmt);
}

void SqliteAppender::setText(int c, const QString& text) {
    const FieldType type = m_types[c];
    if (text.isEmpty()) {
        sqlite3_bind_null(m_stmt, c + 1);
        return;
    }
    if (isTextType(type)) {
        // UTF-8 is the database's own encoding: bound without a copy, kept until the insert.
        m_utf8[c] = text.toUtf8();
        sqlite3_bind_text(m_stmt, c + 1, m_utf8[c].constData(), int(m_utf8[c].size()), SQLITE_STATIC);
        return;
    }
    if (!isBinaryType(type)) {
        // Dates, flags and numbers of a class repeat: each distinct text is converted once.
        auto& cache = m_converted[c];
        const auto it = cache.constFind(text);
        if (it != cache.constEnd()) {
            bind(c, it.value());
            return;
        }
        const QVariant stored = toStorage(type, textToValue(type, text, m_names[c]));
        if (cache.size() < kMaxCachedTexts)
            cache.insert(text, stored);
        bind(c, stored);
        return;
    }
    bind(c, toStorage(type, textToValue(type, text, m_names[c])));
}

void SqliteAppender::bind(int c, const QVariant& stored) {
    const int at = c + 1;
    if (!stored.isValid() || stored.isNull()) {
        sqlite3_bind_null(m_stmt, at);
        return;
    }
    switch (stored.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(m_stmt, at, stored.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(m_stmt, at, stored.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_stmt, at, stored.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = stored.toByteArray();
        sqlite3_bind_blob(m_stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        m_utf8[c] = stored.toString().toUtf8();
        sqlite3_bind_text(m_stmt, at, m_utf8[c].constData(), int(m_utf8[c].size()), SQLITE_STATIC);
        break;
    }
}

void SqliteAppender::insert() {
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        fail(m_db, QStringLiteral("Der Datensatz konnte nicht gespeichert werden"), m_table.connection(), rc);
}

} // namespace platform::data
