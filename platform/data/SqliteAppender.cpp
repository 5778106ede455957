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

// The UTF-8 of `text` into `out`, whose capacity is reused from record to record instead of a
// new array per value. A lone surrogate becomes "?", as QString::toUtf8 makes it.
void encodeUtf8(QStringView text, QByteArray& out) {
    out.resize(text.size() * 3);
    char* p = out.data();
    const char16_t* s = text.utf16();
    const char16_t* const end = s + text.size();
    while (s < end) {
        const char16_t u = *s++;
        if (u < 0x80) {
            *p++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *p++ = static_cast<char>(0xC0 | (u >> 6));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && s < end && QChar::isLowSurrogate(*s)) {
            const char32_t cp = QChar::surrogateToUcs4(u, *s++);
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            *p++ = '?';
        } else {
            *p++ = static_cast<char>(0xE0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    out.truncate(p - out.data());
}

} // namespace

// A stored value resolved for binding, so that a cached date or number costs no QVariant
// dispatch and no conversion to UTF-8 per record.
SqliteAppender::Bound SqliteAppender::resolve(const QVariant& stored) {
    Bound bound;
    if (!stored.isValid() || stored.isNull())
        return bound;
    switch (stored.typeId()) {
    case QMetaType::Bool:
        bound.kind = Bound::Integer;
        bound.integer = stored.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        bound.kind = Bound::Integer;
        bound.integer = stored.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bound.kind = Bound::Real;
        bound.real = stored.toDouble();
        break;
    case QMetaType::QByteArray:
        bound.kind = Bound::Blob;
        bound.bytes = stored.toByteArray();
        break;
    default:
        bound.kind = Bound::Text;
        bound.bytes = stored.toString().toUtf8();
        break;
    }
    return bound;
}

SqliteAppender::SqliteAppender(Table& table, const QStringList& fieldNames, const QLocale& locale)
    : m_table(table), m_locale(locale), m_db(sqliteHandleOf(table)) {
    if (!m_db)
        throw Error(QStringLiteral("Die Tabelle liegt nicht in einer SQLite-Datenbank."));
    QStringList columns;
    QStringList marks;
    for (const QString& name : fieldNames) {
        const auto& field = table.fieldByName(name);
        m_types << field.type();
        m_sizes << (isTextType(field.type()) ? field.size() : 0);
        m_names << field.name();
        columns << quoted(field.name());
        marks << QStringLiteral("?");
    }
    m_converted.resize(m_types.size());
    m_utf8.resize(m_types.size());
    m_stmt = prepareSqlite(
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
        if (!fitsTextLength(text, m_sizes[c]))
            throw Error(QStringLiteral("Der Text ist zu lang: Das Feld nimmt höchstens %1 Zeichen auf.")
                            .arg(m_sizes[c]),
                        m_names[c]);
        // UTF-8 is the database's own encoding: bound without a copy, kept until the insert.
        encodeUtf8(text, m_utf8[c]);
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
        const Bound stored = resolve(toStorage(type, textToValue(type, text, m_names[c], m_locale)));
        if (cache.size() < kMaxCachedTexts)
            cache.insert(text, stored);
        bind(c, stored);
        return;
    }
    bind(c, resolve(toStorage(type, textToValue(type, text, m_names[c], m_locale))));
}

void SqliteAppender::bind(int c, const Bound& value) {
    const int at = c + 1;
    switch (value.kind) {
    case Bound::Null:
        sqlite3_bind_null(m_stmt, at);
        break;
    case Bound::Integer:
        sqlite3_bind_int64(m_stmt, at, value.integer);
        break;
    case Bound::Real:
        sqlite3_bind_double(m_stmt, at, value.real);
        break;
    case Bound::Blob:
    case Bound::Text:
        // Shared with the cache, not copied; kept until the insert.
        m_utf8[c] = value.bytes;
        if (value.kind == Bound::Blob)
            sqlite3_bind_blob(m_stmt, at, m_utf8[c].constData(), int(m_utf8[c].size()), SQLITE_STATIC);
        else
            sqlite3_bind_text(m_stmt, at, m_utf8[c].constData(), int(m_utf8[c].size()), SQLITE_STATIC);
        break;
    }
}

void SqliteAppender::insert() {
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        failSqlite(m_db, QStringLiteral("Der Datensatz konnte nicht gespeichert werden"),
                   m_table.connection(), rc);
}

} // namespace platform::data
