#include "platform/data/PostgresRecordSource.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/Table.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace platform::data {

namespace {

// Caches of converted values stay small: a class has few distinct dates, marks and flags.
constexpr qsizetype kMaxCached = 4096;

QString quoted(const QString& name) {
    return Connection::quoteIdentifier(name);
}

bool isNullField(const char* field, qsizetype size) {
    return size == 2 && field[0] == '\\' && field[1] == 'N';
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

// The value the Qt driver hands the dataset layer for a column's COPY text: numbers and flags
// typed, everything else (dates and times in ISO form) as text, which fromStorage reads.
QVariant driverValue(FieldType type, const QByteArray& value) {
    bool ok = false;
    if (isIntegerType(type)) {
        const qlonglong v = value.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(QString::fromUtf8(value));
    }
    if (isFloatType(type)) {
        const double d = value.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(QString::fromUtf8(value));
    }
    if (type == FieldType::Boolean && (value == "t" || value == "f"))
        return value == "t";
    return QString::fromUtf8(value);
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

PostgresRecordSource::PostgresRecordSource(Table& table, const QVector<int>& fieldIndexes,
                                           const QLocale& locale)
    : m_locale(locale) {
    QStringList columns;
    for (int index : fieldIndexes) {
        const auto& def = table.fieldDefs()[index];
        m_types << def.type;
        columns << quoted(def.name);
    }
    m_texts.resize(m_types.size());
    m_values.resize(m_types.size());
    m_columnTexts.resize(m_types.size());
    m_columnBytes.resize(m_types.size());
    m_begin.resize(m_types.size());
    m_size.resize(m_types.size());
    // The records in the dataset's order: by the key column that stands for the row id; the
    // table named as the open table read it (no catalogue query).
    const QString key = table.quotedKeyColumn();
    m_copy = std::make_unique<PostgresCopyOut>(
        table.connection(), QStringLiteral("COPY (SELECT %1 FROM %2.%3%4) TO STDOUT")
                                .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
                                     quoted(table.connection().schema()), quoted(table.storedName()),
                                     key.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + key));
}

bool PostgresRecordSource::next() {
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

bool PostgresRecordSource::isNull(int c) {
    return isNullField(m_begin[c], m_size[c]);
}

bool PostgresRecordSource::integer(int c, qint64& value) {
    if (!isIntegerType(m_types[c]))
        return false;
    // The server writes a whole number in plain decimal digits, as the dataset shows it.
    const char* field = m_begin[c];
    const char* end = field + m_size[c];
    const auto parsed = std::from_chars(field, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && m_size[c] > 0;
}

bool PostgresRecordSource::real(int c, double& value) {
    if (!isFloatType(m_types[c]))
        return false;
    const char* field = m_begin[c];
    const char* end = field + m_size[c];
    const auto parsed = std::from_chars(field, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && std::isfinite(value);
}

bool PostgresRecordSource::boolean(int c, bool& value) {
    if (m_types[c] != FieldType::Boolean || m_size[c] != 1 || (m_begin[c][0] != 't' && m_begin[c][0] != 'f'))
        return false;
    value = m_begin[c][0] == 't';
    return true;
}

bool PostgresRecordSource::utf8(int c, const char*& data, qsizetype& size) {
    const char* field = m_begin[c];
    const qsizetype length = m_size[c];
    if (isNullField(field, length)) {
        data = nullptr;
        size = 0;
        return true;
    }
    if (!isTextType(m_types[c]))
        return false;
    // Copied (keeping the buffer's memory from record to record) for the NUL byte after it.
    QByteArray& bytes = m_columnBytes[c];
    if (std::memchr(field, '\\', size_t(length))) {
        bytes = copyTextValue(field, length);
    } else {
        bytes.resize(0);
        bytes.append(field, length);
    }
    data = bytes.constData();
    size = bytes.size();
    return true;
}

const QVariant& PostgresRecordSource::heldValue(int c) {
    const FieldType type = m_types[c];
    const char* field = m_begin[c];
    const qsizetype size = m_size[c];
    const QByteArray stored = QByteArray::fromRawData(field, size);
    auto& cache = m_values[c];
    auto it = cache.constFind(stored);
    if (it == cache.constEnd()) {
        if (cache.size() >= kMaxCached)
            cache.clear();
        it = cache.insert(QByteArray(field, size),
                          fromStorage(type, driverValue(type, copyTextValue(field, size))));
    }
    return it.value();
}

bool PostgresRecordSource::date(int c, QDate& value) {
    if (m_types[c] != FieldType::Date || isNullField(m_begin[c], m_size[c]))
        return false;
    const QVariant& held = heldValue(c);
    if (held.typeId() != QMetaType::QDate || !held.toDate().isValid())
        return false;
    value = held.toDate();
    return true;
}

QVariant PostgresRecordSource::value(int c) {
    const FieldType type = m_types[c];
    const char* field = m_begin[c];
    const qsizetype size = m_size[c];
    if (isNullField(field, size))
        return {};
    if (isTextType(type))
        return fromStorage(type, QString::fromUtf8(copyTextValue(field, size)));
    return heldValue(c);
}

QStringView PostgresRecordSource::text(int c) {
    const FieldType type = m_types[c];
    const char* field = m_begin[c];
    const qsizetype size = m_size[c];
    if (isNullField(field, size))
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
    m_scratch = valueToText(type, fromStorage(type, driverValue(type, copyTextValue(field, size))), m_locale);
    if (cache.size() < kMaxCached)
        cache.insert(QByteArray(field, size), m_scratch);
    return m_scratch;
}

} // namespace platform::data
