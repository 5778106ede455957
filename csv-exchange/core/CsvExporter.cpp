#include "csv-exchange/core/CsvExporter.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/core/Pacer.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/RecordSource.h"

#include <array>
#include <charconv>
#include <cstring>

namespace tavikcsv {

namespace {

// Lines are collected and encoded in blocks of this many characters, so the file gets few
// large writes.
constexpr qsizetype kBlockChars = 1 << 16;

class BlockWriter {
public:
    BlockWriter(platform::SafeFileWriter& writer, ExportCharset charset)
        : m_writer(writer), m_charset(charset) {
        m_text.reserve(kBlockChars + 4096);
    }
    QString& text() { return m_text; }
    void flushIfFull() {
        if (m_text.size() >= kBlockChars)
            flush();
    }
    void flush() {
        if (m_text.isEmpty())
            return;
        m_writer.write(encodeForFile(m_text, m_charset, m_replaced));
        m_text.clear();
    }
    int replaced() const { return m_replaced; }

private:
    platform::SafeFileWriter& m_writer;
    ExportCharset m_charset;
    QString m_text;
    int m_replaced = 0;
};

// Bytes are written to the file in pieces of about this size.
constexpr qsizetype kBlockBytes = 1 << 18;

// Builds the records of the SQLite path as bytes of the target character set, straight from
// SQLite's UTF-8 text: no QString per value. It handles ASCII and the two-byte UTF-8 characters
// whose code it converts with a table; a value with any other character goes through the
// QString rules (appendValue, encodeForFile), so the file is the same byte for byte.
class ByteLineWriter {
public:
    ByteLineWriter(platform::SafeFileWriter& writer, const ExportOptions& options)
        : m_writer(writer), m_options(options), m_separator(char(options.separator.unicode())) {
        m_buffer.resize(kBlockBytes + 4096);
        // The code of each character U+0080..U+07FF the table converts, 0 where the QString
        // rules must decide (Windows-1252 and CP850 place some characters elsewhere, and
        // characters they lack are replaced and counted there).
        for (int b = 0; b < 256; ++b) {
            unsigned char kind = 0;
            if (b >= 0x80)
                kind |= kHigh;
            if (b == '"')
                kind |= kQuote;
            if (b == static_cast<unsigned char>(m_separator) || b == '\n' || b == '\r')
                kind |= kBreaking;
            m_kind[size_t(b)] = kind;
        }
        m_table.fill(0);
        for (char16_t u = 0x80; u < 0x800; ++u) {
            switch (options.charset) {
            case ExportCharset::Utf8:
                break;
            case ExportCharset::Ansi:
                if (u >= 0xA0 && u < 0x100)
                    m_table[u] = static_cast<unsigned char>(u);
                break;
            case ExportCharset::Dos: {
                int count = 0;
                const QByteArray one = platform::codepage::toOem(QString(QChar(u)), &count);
                if (count == 0 && one.size() == 1)
                    m_table[u] = static_cast<unsigned char>(one[0]);
                break;
            }
            }
        }
    }

    // Appends `text` in the target character set (the header, values the table cannot take).
    void appendEncoded(const QString& text) {
        const QByteArray bytes = encodeForFile(text, m_options.charset, m_replaced);
        char* out = room(bytes.size());
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        m_used += bytes.size();
    }

    // Appends one value given as UTF-8 and the separator; false (nothing appended) when the
    // value holds a character the table does not convert.
    bool appendUtf8(const char* data, qsizetype size, platform::data::FieldType type) {
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        // One pass over the value finds what it holds; most values are plain ASCII and are
        // copied as they stand.
        unsigned char holds = 0;
        for (qsizetype i = 0; i < size; ++i)
            holds |= m_kind[p[i]];
        const bool high = (holds & kHigh) != 0;
        const bool quoteInside = (holds & kQuote) != 0;
        bool breaking = (holds & kBreaking) != 0;
        // breaksLine() on UTF-8: bytes up to 32 and the ASCII separator only stand for themselves.
        if (size > 0)
            breaking |= p[0] == '"' || p[0] <= 32 || p[size - 1] <= 32;
        const bool quote = (m_options.quoteStrings && isQuotedType(type)) || breaking;
        if (!high && !(quote && quoteInside)) {
            char* out = room(size + 3);
            char* const begin = out;
            if (quote)
                *out++ = '"';
            if (size > 0) // a null value has no bytes at all
                std::memcpy(out, data, size_t(size));
            out += size;
            if (quote)
                *out++ = '"';
            *out++ = m_separator;
            m_used += out - begin;
            return true;
        }
        // At most two bytes for each byte of the value, two quotes and the separator.
        char* const start = room(2 * size + 3);
        char* out = start;
        if (quote)
            *out++ = '"';
        const bool utf8 = m_options.charset == ExportCharset::Utf8;
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                if (b == '"' && quote)
                    *out++ = '"';
                *out++ = char(b);
                continue;
            }
            // A well-formed two-byte sequence; anything else is left to the QString rules.
            if (b < 0xC2 || b > 0xDF || i + 1 >= size || (p[i + 1] & 0xC0) != 0x80)
                return false;
            if (utf8) {
                *out++ = char(b);
                *out++ = char(p[i + 1]);
            } else {
                const unsigned char code = m_table[((b & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)];
                if (code == 0)
                    return false;
                *out++ = char(code);
            }
            ++i;
        }
        if (quote)
            *out++ = '"';
        *out++ = m_separator;
        m_used += out - start;
        return true;
    }

    // Appends a whole number and the separator, as QString::setNum writes it.
    void appendInteger(qint64 value) {
        char* const start = room(24);
        char* out = std::to_chars(start, start + 23, value).ptr;
        *out++ = m_separator;
        m_used += out - start;
    }

    // Appends one value given as text and the separator.
    void appendText(QStringView value, platform::data::FieldType type) {
        char ascii[64];
        if (value.size() <= qsizetype(sizeof ascii)) {
            bool plain = true;
            for (qsizetype i = 0; i < value.size(); ++i) {
                const char16_t u = value[i].unicode();
                if (u >= 0x80) {
                    plain = false;
                    break;
                }
                ascii[i] = char(u);
            }
            if (plain && appendUtf8(ascii, value.size(), type))
                return;
        }
        m_scratch.clear();
        appendValue(m_scratch, value, type, m_options);
        appendEncoded(m_scratch);
    }

    void endLine() {
        char* out = room(2);
        out[0] = '\r';
        out[1] = '\n';
        m_used += 2;
        if (m_used >= kBlockBytes)
            flush();
    }
    void flush() {
        if (m_used == 0)
            return;
        m_writer.write(m_buffer.constData(), m_used);
        m_used = 0;
    }
    int replaced() const { return m_replaced; }

private:
    // Where `size` more bytes go; the buffer grows for a value larger than its free room.
    char* room(qsizetype size) {
        if (m_used + size > m_buffer.size())
            m_buffer.resize(m_used + size + kBlockBytes);
        return m_buffer.data() + m_used;
    }

    platform::SafeFileWriter& m_writer;
    const ExportOptions& m_options;
    char m_separator;
    std::array<unsigned char, 0x800> m_table{};
    // What each byte of a value means for it: kHigh, kQuote, kBreaking.
    static constexpr unsigned char kHigh = 1, kQuote = 2, kBreaking = 4;
    std::array<unsigned char, 256> m_kind{};
    QByteArray m_buffer; // the bytes not yet written: its first m_used
    qsizetype m_used = 0;
    QString m_scratch;
    int m_replaced = 0;
};

} // namespace

QVector<ExportColumn> exportedColumns(const platform::data::DataSet& dataSet) {
    QVector<ExportColumn> columns;
    const auto& defs = dataSet.fieldDefs();
    for (int i = 0; i < defs.size(); ++i) {
        if (isExportedType(defs[i].type))
            columns.push_back({i, defs[i].name, defs[i].type});
    }
    return columns;
}

QByteArray encodeForFile(const QString& text, ExportCharset charset, int& replaced) {
    int count = 0;
    QByteArray bytes;
    switch (charset) {
    case ExportCharset::Utf8:
        return text.toUtf8();
    case ExportCharset::Dos:
        bytes = platform::codepage::toOem(text, &count);
        break;
    case ExportCharset::Ansi: {
        // Windows-1252 agrees with Latin-1 outside 0x80..0x9F: most text needs no table.
        bytes.resize(text.size());
        char* out = bytes.data();
        bool plain = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x100 || (u >= 0x80 && u < 0xA0)) {
                plain = false;
                break;
            }
            *out++ = char(u);
        }
        if (!plain)
            bytes = platform::codepage::toAnsi(text, &count);
        break;
    }
    }
    replaced += count;
    return bytes;
}

namespace {

// The lines of one export: the records of a source written as bytes or through their text forms.
class LineExport {
public:
    LineExport(platform::data::RecordSource& source, const QVector<ExportColumn>& columns,
               const ExportOptions& options, const ExportHooks& hooks)
        : m_source(source), m_columns(columns), m_options(options), m_hooks(hooks) {}

    int records() const { return m_records; }

    // Separator lines built as bytes from the stored UTF-8 (an ASCII separator), values that
    // need conversion through their text form. Gives the number of characters written as "?".
    int writeByteLines(platform::SafeFileWriter& writer) {
        ByteLineWriter out(writer, m_options);
        if (m_options.fieldNamesFirst)
            out.appendEncoded(headerLine(m_columns, m_options) + QLatin1String("\r\n"));
        while (m_source.next()) {
            for (int c = 0; c < m_columns.size(); ++c) {
                const char* data = nullptr;
                qsizetype size = 0;
                qint64 number = 0;
                if (m_source.integer(c, number))
                    out.appendInteger(number);
                else if (!m_source.utf8(c, data, size) || !out.appendUtf8(data, size, m_columns[c].type))
                    out.appendText(text(c), m_columns[c].type);
            }
            out.endLine();
            counted();
        }
        out.flush();
        return out.replaced();
    }

    // Lines built from the values' text forms: a line per record or a line per field.
    int writeTextLines(platform::SafeFileWriter& writer) {
        QVector<QString> upperNames;
        for (const ExportColumn& column : m_columns)
            upperNames.push_back(upperAsciiName(column.name));
        BlockWriter out(writer, m_options.charset);
        if (m_options.fieldNamesFirst && !m_options.linePerField) {
            out.text() += headerLine(m_columns, m_options);
            out.text() += QLatin1String("\r\n");
        }
        while (m_source.next()) {
            QString& line = out.text();
            for (int c = 0; c < m_columns.size(); ++c) {
                const QStringView value = text(c);
                if (m_options.linePerField)
                    appendFieldLine(line, upperNames[c], value);
                else
                    appendValue(line, value, m_columns[c].type, m_options);
            }
            line += QLatin1String("\r\n");
            out.flushIfFull();
            counted();
        }
        out.flush();
        return out.replaced();
    }

private:
    // The text of column c; a value that cannot be read names its record and field.
    QStringView text(int c) {
        try {
            return m_source.text(c);
        } catch (const platform::Error& e) {
            throw platform::Error(QStringLiteral("Datensatz %1, Feld \"%2\" kann nicht gelesen werden: %3")
                                      .arg(m_records + 1)
                                      .arg(m_columns[c].name, e.message()),
                                  e.detail());
        }
    }
    void counted() {
        ++m_records;
        if (m_hooks.progress && m_progressPacer.due())
            m_hooks.progress(m_records);
    }

    platform::data::RecordSource& m_source;
    const QVector<ExportColumn>& m_columns;
    const ExportOptions& m_options;
    const ExportHooks& m_hooks;
    int m_records = 0;
    // Progress costs an event round in the dialog: at most every 50 ms.
    platform::Pacer m_progressPacer{std::chrono::milliseconds(50)};
};

void checkExportable(const platform::data::DataSet& dataSet, const ExportOptions& options) {
    if (!options.linePerField) {
        const QString problem = separatorProblem(options.separator);
        if (!problem.isEmpty())
            throw platform::Error(problem);
    }
    if (!dataSet.active())
        throw platform::Error(QStringLiteral("Die Schülertabelle ist nicht geöffnet."));
}

} // namespace

ExportResult exportDataSet(platform::data::DataSet& dataSet, const QString& target,
                           const ExportOptions& options, const ExportHooks& hooks, TableAccess tableAccess) {
    checkExportable(dataSet, options);
    const QVector<ExportColumn> columns = exportedColumns(dataSet);
    platform::SafeFileWriter writer(target);

    dataSet.first(); // also finishes a pending edit of the host's record
    QVector<int> indexes;
    for (const ExportColumn& column : columns)
        indexes << column.fieldIndex;
    const auto source = platform::data::openRecordSource(dataSet, indexes, fileLocale(), tableAccess);
    LineExport lines(*source, columns, options, hooks);
    const bool asBytes =
        !source->walksDataSet() && !options.linePerField && options.separator.unicode() < 0x80;
    ExportResult result;
    result.replacedCharacters = asBytes ? lines.writeByteLines(writer) : lines.writeTextLines(writer);
    result.records = lines.records();
    // After the stored rows the host's table ends at its end, as after walking it.
    if (!source->walksDataSet())
        dataSet.last();

    if (result.replacedCharacters > 0 && hooks.acceptReplacements &&
        !hooks.acceptReplacements(result.replacedCharacters)) {
        writer.discard();
        return result;
    }
    writer.commit();
    result.written = true;
    if (hooks.progress)
        hooks.progress(result.records);
    return result;
}

} // namespace tavikcsv
