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

// UTF-8 into a reused string, without a new string for each value: ASCII and the two-byte
// sequences of Latin letters (umlauts, ß) are decoded here, anything else by Qt.
void decodeInto(QString& out, const char* utf8, qsizetype size) {
    out.resize(size);
    QChar* to = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            to[n++] = QChar(byte);
            continue;
        }
        const auto next = i + 1 < size ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte >= 0xC2 && byte <= 0xDF && (next & 0xC0) == 0x80) {
            to[n++] = QChar(char16_t(((byte & 0x1F) << 6) | (next & 0x3F)));
            ++i;
            continue;
        }
        out = QString::fromUtf8(utf8, size);
        return;
    }
    out.resize(n);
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

bool postgresCopySuits(const Table& table, const QVector<int>& fieldIndexes) {
    if (!table.active() || !postgresHandleOf(table.connection()))
        return false;
    for (int index : fieldIndexes)
        if (isBinaryType(table.fieldDefs()[index].type))
            return false;
    return true;
}

PostgresTextReader::PostgresTextReader(Table& table, const QVector<int>& fieldIndexes, const QLocale& locale)
    : m_locale(locale) {
    QStringList columns;
    for (int index : fieldIndexes) {
        const auto& def = table.fieldDefs()[index];
        m_types << def.type;
        columns << quoted(def.name);
    }
    m_texts.resize(m_types.size());
    m_columnTexts.resize(m_types.size());
    m_begin.resize(m_types.size());
    m_size.resize(m_types.size());
    // The records in the dataset's order: by the key column that stands for the row id.
    const QString key = table.quotedKeyColumn();
    m_copy = std::make_unique<PostgresCopyOut>(
        table.connection(),
        QStringLiteral("COPY (SELECT %1 FROM %2%3) TO STDOUT")
            .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
                 qualifiedName(table), key.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + key));
}

bool PostgresTextReader::next() {
    const char* row = nullptr;
    qsizetype size = 0;
    if (!m_copy->next(row, size))
        return false;
    // Tabs inside values are escaped: every tab ends a field.
    const char* p = row;
    const char* end = row + size;
    for (int c = 0; c < m_types.size(); ++c) {
        const char* start = p;
        while (p != end && *p != '\t')
            ++p;
        m_begin[c] = start;
        m_size[c] = p - start;
        if (p != end)
            ++p;
    }
    return true;
}

bool PostgresTextReader::storedInteger(int c, qint64& value) {
    if (!isIntegerType(m_types[c]))
        return false;
    // The server writes a whole number in plain decimal digits, as the dataset shows it.
    const char* field = m_begin[c];
    const char* end = field + m_size[c];
    const auto parsed = std::from_chars(field, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && m_size[c] > 0;
}

bool PostgresTextReader::storedUtf8(int c, const char*& data, qsizetype& size) {
    const char* field = m_begin[c];
    const qsizetype length = m_size[c];
    if (length == 2 && field[0] == '\\' && field[1] == 'N') {
        data = nullptr;
        size = 0;
        return true;
    }
    // A text without escapes is its UTF-8 as it stands; anything else takes text().
    if (!isTextType(m_types[c]) || std::memchr(field, '\\', size_t(length)))
        return false;
    data = field;
    size = length;
    return true;
}

QStringView PostgresTextReader::text(int c) {
    const FieldType type = m_types[c];
    const char* field = m_begin[c];
    const qsizetype size = m_size[c];
    if (size == 2 && field[0] == '\\' && field[1] == 'N')
        return {};
    if (isTextType(type)) {
        // Each text column has a buffer of its own, never shared with a cache, so it keeps its
        // memory from record to record.
        QString& out = m_columnTexts[c];
        if (std::memchr(field, '\\', size_t(size)))
            out = QString::fromUtf8(copyTextValue(field, size));
        else
            decodeInto(out, field, size);
        return out;
    }
    const QByteArray stored = QByteArray::fromRawData(field, size);
    auto& cache = m_texts[c];
    const auto it = cache.constFind(stored);
    if (it != cache.constEnd())
        return it.value();
    // The value as the Qt driver hands it to the dataset layer: numbers and flags typed,
    // dates and times as their ISO text, which the dataset layer reads.
    const QByteArray value = copyTextValue(field, size);
    QVariant raw;
    bool ok = false;
    if (isIntegerType(type)) {
        const qlonglong v = value.toLongLong(&ok);
        raw = ok ? QVariant(v) : QVariant(QString::fromUtf8(value));
    } else if (isFloatType(type)) {
        const double d = value.toDouble(&ok);
        raw = ok ? QVariant(d) : QVariant(QString::fromUtf8(value));
    } else if (type == FieldType::Boolean && (value == "t" || value == "f")) {
        raw = value == "t";
    } else {
        raw = QString::fromUtf8(value);
    }
    m_scratch = valueToText(type, fromStorage(type, raw), m_locale);
    if (cache.size() < kMaxCachedTexts)
        cache.insert(QByteArray(field, size), m_scratch);
    return m_scratch;
}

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
