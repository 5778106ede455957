/*
 * Walks the records of one SQLite table with a single SELECT and hands out the current record's
 * columns in several forms. next() must have returned true before a column is asked for; column
 * numbers count the chosen fields, not the table's. integer(), boolean(), date() and utf8() answer
 * false when the stored value does not fit the shortcut, leaving the output untouched, while
 * value() and text() fall back on the general conversion. Converted dates are kept in bounded
 * per-column caches.
 */
#include "platform/data/SqliteRecordSource.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/Table.h"

#include <QSqlError>
#include <sqlite3.h>

namespace platform::data {

namespace {

// Caches of converted dates stay small: a class has few distinct dates.
constexpr qsizetype kMaxCachedDates = 4096;

QString quoted(const QString& name) {
    return Connection::quoteIdentifier(name);
}

bool isDateOrTime(FieldType type) {
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime ||
           type == FieldType::TimeStamp;
}

} // namespace

SqliteRecordSource::SqliteRecordSource(const Table& table, const QVector<int>& fieldIndexes,
                                       const QLocale& locale)
    : m_table(table), m_locale(locale), m_db(sqliteHandleOf(table)) {
    if (!m_db)
        throw platform::Error(QStringLiteral("Die Tabelle liegt nicht in einer SQLite-Datenbank."));
    QStringList columns;
    for (int index : fieldIndexes) {
        const auto& def = table.fieldDefs()[index];
        m_types << def.type;
        m_integer.push_back(isIntegerType(def.type));
        m_text.push_back(isTextType(def.type));
        columns << quoted(def.name);
    }
    m_dateTexts.resize(m_types.size());
    m_dateValues.resize(m_types.size());
    m_trueText = trueText();
    m_falseText = falseText();
    // Prepared last, so a constructor that throws leaves no statement to finalize. With no fields
    // chosen, SELECT 1 still yields one row for each record, so next() goes on counting records.
    m_stmt = prepareSqlite(m_db,
                           QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                               .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
                                    quoted(table.tableName())),
                           table.connection());
}

SqliteRecordSource::~SqliteRecordSource() {
    sqlite3_finalize(m_stmt);
}

bool SqliteRecordSource::next() {
    // Stepping also ends the life of the pointers and views into SQLite's buffers handed out for
    // the previous record.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    failSqlite(m_db, QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden").arg(m_table.tableName()),
               m_table.connection(), rc);
}

bool SqliteRecordSource::isNull(int c) {
    return sqlite3_column_type(m_stmt, c) == SQLITE_NULL;
}

bool SqliteRecordSource::integer(int c, qint64& value) {
    // SQLite types each value, not each column, so a whole-number field may hold text and the
    // storage has to be checked for every record.
    if (!m_integer[c] || sqlite3_column_type(m_stmt, c) != SQLITE_INTEGER)
        return false;
    value = sqlite3_column_int64(m_stmt, c);
    return true;
}

bool SqliteRecordSource::boolean(int c, bool& value) {
    if (m_types[c] != FieldType::Boolean || sqlite3_column_type(m_stmt, c) != SQLITE_INTEGER)
        return false;
    value = sqlite3_column_int64(m_stmt, c) != 0;
    return true;
}

bool SqliteRecordSource::utf8(int c, const char*& data, qsizetype& size) {
    const int storage = sqlite3_column_type(m_stmt, c);
    // Null counts as handled and gives a null pointer; an empty text gives size 0 with a non-null
    // pointer.
    if (storage == SQLITE_NULL) {
        data = nullptr;
        size = 0;
        return true;
    }
    if (storage != SQLITE_TEXT || !m_text[c])
        return false;
    data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
    // Asked for after the text, so that the count is of the UTF-8 bytes just delivered.
    size = sqlite3_column_bytes(m_stmt, c);
    return true;
}

QVariant SqliteRecordSource::rawValue(int c) const {
    switch (sqlite3_column_type(m_stmt, c)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_stmt, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, c);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, c)),
                          sqlite3_column_bytes(m_stmt, c));
    case SQLITE_NULL:
        return {};
    default: {
        const auto* data = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, c));
        // The size is in bytes and a QChar takes two: "abc" reports 6 and makes a string of 3.
        return QString(data, sqlite3_column_bytes16(m_stmt, c) / 2);
    }
    }
}

const QVariant& SqliteRecordSource::storedDate(int c) {
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
    // Wraps SQLite's buffer without copying, for the lookup alone; the key inserted below is a
    // real copy, because the buffer does not outlive the record.
    const QByteArray stored = QByteArray::fromRawData(utf8, sqlite3_column_bytes(m_stmt, c));
    auto& cache = m_dateValues[c];
    auto it = cache.constFind(stored);
    if (it == cache.constEnd()) {
        // A full cache is emptied rather than bypassed, since the result is a reference to an
        // entry and so needs one. That reference holds only until the next conversion for this
        // column.
        if (cache.size() >= kMaxCachedDates)
            cache.clear();
        it = cache.insert(QByteArray(stored.constData(), stored.size()),
                          fromStorage(FieldType::Date, QString::fromUtf8(stored)));
    }
    return it.value();
}

bool SqliteRecordSource::date(int c, QDate& value) {
    if (m_types[c] != FieldType::Date || sqlite3_column_type(m_stmt, c) != SQLITE_TEXT)
        return false;
    const QVariant& held = storedDate(c);
    if (held.typeId() != QMetaType::QDate || !held.toDate().isValid())
        return false;
    value = held.toDate();
    return true;
}

QVariant SqliteRecordSource::value(int c) {
    const FieldType type = m_types[c];
    if (type == FieldType::Date && sqlite3_column_type(m_stmt, c) == SQLITE_TEXT)
        return storedDate(c);
    return fromStorage(type, rawValue(c));
}

// The view points into SQLite's buffer, a kept string or m_scratch, so it must be used before the
// next call of text() or next(). Null gives a null view.
QStringView SqliteRecordSource::text(int c) {
    const FieldType type = m_types[c];
    const int storage = sqlite3_column_type(m_stmt, c);
    if (storage == SQLITE_NULL)
        return {};
    if (storage == SQLITE_TEXT && isTextType(type)) {
        const auto* data = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, c));
        const int bytes = sqlite3_column_bytes16(m_stmt, c);
        return QStringView(data, bytes / 2);
    }
    if (storage == SQLITE_INTEGER) {
        // The two commonest cases written out: whole numbers and flags kept as 0/1.
        const qlonglong v = sqlite3_column_int64(m_stmt, c);
        if (isIntegerType(type)) {
            // setNum writes plain digits without group separators, 1234567 as "1234567", whatever
            // m_locale is.
            m_scratch.setNum(v);
            return m_scratch;
        }
        if (type == FieldType::Boolean)
            return v != 0 ? m_trueText : m_falseText;
    }
    if (storage == SQLITE_TEXT && isDateOrTime(type)) {
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        const QByteArray stored = QByteArray::fromRawData(utf8, sqlite3_column_bytes(m_stmt, c));
        auto& cache = m_dateTexts[c];
        const auto it = cache.constFind(stored);
        if (it != cache.constEnd())
            return it.value();
        m_scratch = valueToText(type, fromStorage(type, QString::fromUtf8(stored)), m_locale);
        // Once 4096 texts are held, further dates are converted each time; no entry is needed,
        // because the result lives in m_scratch.
        if (cache.size() < kMaxCachedDates)
            cache.insert(QByteArray(stored.constData(), stored.size()), m_scratch);
        return m_scratch;
    }
    // Values without a shortcut above end here, such as floating-point numbers and blobs.
    m_scratch = valueToText(type, fromStorage(type, rawValue(c)), m_locale);
    return m_scratch;
}

} // namespace platform::data
