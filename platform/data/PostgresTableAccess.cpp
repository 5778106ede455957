#include "platform/data/PostgresTableAccess.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/Table.h"

#include <charconv>
#include <cstring>

namespace platform::data {

namespace {

// Caches of converted texts stay small: a class has few distinct dates, marks and flags.
constexpr qsizetype kMaxCachedTexts = 4096;
// Rows are sent in blocks of about this many bytes.
constexpr qsizetype kBlockBytes = 1 << 18;

QString quoted(const QString& name) {
    return Connection::quoteIdentifier(name);
}

// The table as "schema"."table", from what the open table read of it (no catalogue query).
QString qualifiedName(const Table& table) {
    return quoted(table.connection().schema()) + QLatin1Char('.') + quoted(table.storedName());
}

// Appends an ASCII text without NUL that fits `maxSize` (0: any length) in COPY's text form,
// straight from its characters; false (nothing appended) for any other text, which the general
// path converts or refuses.
bool appendAsciiCopyText(QByteArray& out, const QString& text, int maxSize) {
    const qsizetype n = text.size();
    if (maxSize > 0 && n > maxSize)
        return false;
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i)
        if (from[i] >= 0x80 || from[i] == 0)
            return false;
    const qsizetype start = out.size();
    out.resize(start + 2 * n); // each character escaped at most
    char* to = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        const char ch = char(from[i]);
        switch (ch) {
        case '\\':
            *to++ = '\\';
            *to++ = '\\';
            break;
        case '\t':
            *to++ = '\\';
            *to++ = 't';
            break;
        case '\n':
            *to++ = '\\';
            *to++ = 'n';
            break;
        case '\r':
            *to++ = '\\';
            *to++ = 'r';
            break;
        default:
            *to++ = ch;
        }
    }
    out.resize(to - out.constData());
    return true;
}

} // namespace

PostgresAppender::PostgresAppender(Table& table, const QStringList& fieldNames, const QLocale& locale)
    : m_table(table), m_locale(locale) {
    QStringList columns;
    for (const QString& name : fieldNames) {
        const auto& def = table.fieldByName(name);
        m_types << def.type();
        m_sizes << def.def().size;
        m_names << def.name();
        columns << quoted(def.name());
    }
    m_values.resize(m_types.size());
    m_converted.resize(m_types.size());
    m_rows.reserve(kBlockBytes + 4096);
    m_copy = std::make_unique<PostgresCopyIn>(
        table.connection(),
        QStringLiteral("COPY %1 (%2) FROM STDIN").arg(qualifiedName(table), columns.join(QLatin1Char(','))));
}

void PostgresAppender::setText(int c, const QString& text) {
    const FieldType type = m_types[c];
    QByteArray& out = m_values[c];
    out.resize(0); // keeps its memory for the next record (appended to, never assigned)
    if (text.isEmpty()) {
        out.append("\\N", 2);
        return;
    }
    if (isTextType(type)) {
        if (appendAsciiCopyText(out, text, m_sizes[c]))
            return;
        if (text.contains(QChar(0)))
            throw platform::Error(
                QStringLiteral("Der Text enthält ein Nullzeichen, das der Server nicht speichern kann."),
                m_names[c]);
        if (!fitsTextLength(text, m_sizes[c]))
            throw platform::Error(
                QStringLiteral("Der Text ist zu lang: Das Feld nimmt höchstens %1 Zeichen auf.")
                    .arg(m_sizes[c]),
                m_names[c]);
        const QByteArray utf8 = text.toUtf8();
        appendCopyText(out, utf8.constData(), utf8.size());
        return;
    }
    auto& cache = m_converted[c];
    const auto it = cache.constFind(text);
    if (it != cache.constEnd()) {
        out.append(it.value());
        return;
    }
    const QVariant stored =
        m_table.connection().storageValue(type, textToValue(type, text, m_names[c], m_locale));
    if (stored.isNull()) {
        out.append("\\N", 2);
    } else {
        const QByteArray utf8 = stored.toString().toUtf8();
        appendCopyText(out, utf8.constData(), utf8.size());
    }
    if (cache.size() < kMaxCachedTexts)
        cache.insert(text, out);
}

void PostgresAppender::insert() {
    for (int c = 0; c < m_values.size(); ++c) {
        if (c > 0)
            m_rows.append('\t');
        m_rows.append(m_values[c]);
    }
    m_rows.append('\n');
    if (m_rows.size() >= kBlockBytes) {
        m_copy->send(m_rows);
        m_rows.clear();
    }
}

void PostgresAppender::finish() {
    m_copy->send(m_rows);
    m_rows.clear();
    m_copy->finish();
}

} // namespace platform::data
