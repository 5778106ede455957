#include "csv-exchange/core/SqliteTableAccess.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/Table.h"

#include <QSqlError>
#include <sqlite3.h>

namespace tavikcsv {

using platform::data::FieldType;

namespace {

// Caches of converted date texts stay small: a class has few distinct dates.
constexpr qsizetype kMaxCachedTexts = 4096;

QString quoted(const QString& name) {
    return platform::data::Connection::quoteIdentifier(name);
}

[[noreturn]] void fail(sqlite3* db, const QString& message, platform::data::Connection& connection, int rc) {
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    connection.addError(
        QSqlError(QStringLiteral("SQLite"), reason, QSqlError::StatementError, QString::number(rc)));
    throw platform::Error(message + QStringLiteral(": ") + reason,
                          QStringLiteral("SQLite-Fehler %1").arg(rc));
}

sqlite3_stmt* prepare(sqlite3* db, const QString& sql, platform::data::Connection& connection) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, QStringLiteral("Die Tabelle kann nicht gelesen werden"), connection, rc);
    return stmt;
}

bool isDateOrTime(FieldType type) {
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime ||
           type == FieldType::TimeStamp;
}

} // namespace

SqliteTextReader::SqliteTextReader(const platform::data::Table& table, const QVector<int>& fieldIndexes,
                                   const QLocale& locale)
    : m_table(table), m_db(sqliteHandleOf(table)) {
    m_locale = locale;
    if (!m_db)
        throw platform::Error(QStringLiteral("Die Tabelle liegt nicht in einer SQLite-Datenbank."));
    QStringList columns;
    for (int index : fieldIndexes) {
        const auto& def = table.fieldDefs()[index];
        m_types << def.type;
        m_integer.push_back(platform::data::isIntegerType(def.type));
        m_text.push_back(platform::data::isTextType(def.type));
        m_names << def.name;
        columns << quoted(def.name);
    }
    m_dateTexts.resize(m_types.size());
    m_trueText = platform::data::trueText();
    m_falseText = platform::data::falseText();
    m_stmt = prepare(m_db,
                     QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                         .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
                              quoted(table.tableName())),
                     table.connection());
}

SqliteTextReader::~SqliteTextReader() {
    sqlite3_finalize(m_stmt);
}

bool SqliteTextReader::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden").arg(m_table.tableName()),
         m_table.connection(), rc);
}

bool SqliteTextReader::storedInteger(int c, qint64& value) {
    if (!m_integer[c] || sqlite3_column_type(m_stmt, c) != SQLITE_INTEGER)
        return false;
    value = sqlite3_column_int64(m_stmt, c);
    return true;
}

bool SqliteTextReader::storedUtf8(int c, const char*& data, qsizetype& size) {
    const int storage = sqlite3_column_type(m_stmt, c);
    if (storage == SQLITE_NULL) {
        data = nullptr;
        size = 0;
        return true;
    }
    if (storage != SQLITE_TEXT || !m_text[c])
        return false;
    data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
    size = sqlite3_column_bytes(m_stmt, c);
    return true;
}

QStringView SqliteTextReader::text(int c) {
    const FieldType type = m_types[c];
    const int storage = sqlite3_column_type(m_stmt, c);
    if (storage == SQLITE_NULL)
        return {};
    if (storage == SQLITE_TEXT && platform::data::isTextType(type)) {
        const auto* data = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, c));
        const int bytes = sqlite3_column_bytes16(m_stmt, c);
        return QStringView(data, bytes / 2);
    }
    if (storage == SQLITE_INTEGER) {
        // The two commonest cases written out: whole numbers and flags kept as 0/1.
        const qlonglong v = sqlite3_column_int64(m_stmt, c);
        if (platform::data::isIntegerType(type)) {
            m_scratch.setNum(v);
            return m_scratch;
        }
        if (type == FieldType::Boolean)
            return v != 0 ? m_trueText : m_falseText;
    }
    QVariant raw;
    switch (storage) {
    case SQLITE_INTEGER:
        raw = qlonglong(sqlite3_column_int64(m_stmt, c));
        break;
    case SQLITE_FLOAT:
        raw = sqlite3_column_double(m_stmt, c);
        break;
    case SQLITE_BLOB:
        raw = QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, c)),
                         sqlite3_column_bytes(m_stmt, c));
        break;
    default: {
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        const QByteArray stored = QByteArray::fromRawData(utf8, sqlite3_column_bytes(m_stmt, c));
        if (isDateOrTime(type)) {
            auto& cache = m_dateTexts[c];
            const auto it = cache.constFind(stored);
            if (it != cache.constEnd())
                return it.value();
            m_scratch = platform::data::valueToText(
                type, platform::data::fromStorage(type, QString::fromUtf8(stored)), m_locale);
            if (cache.size() < kMaxCachedTexts)
                cache.insert(QByteArray(stored.constData(), stored.size()), m_scratch);
            return m_scratch;
        }
        raw = QString::fromUtf8(stored);
        break;
    }
    }
    m_scratch = platform::data::valueToText(type, platform::data::fromStorage(type, raw), m_locale);
    return m_scratch;
}

} // namespace tavikcsv
