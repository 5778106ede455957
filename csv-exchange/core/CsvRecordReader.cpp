#include "csv-exchange/core/CsvRecordReader.h"

#include "platform/core/Error.h"

#include <QLocale>

namespace tavikcsv {

CsvRecordReader::CsvRecordReader(const QString& text, QChar separator)
    : m_text(text), m_data(text.constData()), m_size(text.size()), m_separator(separator) {}

bool CsvRecordReader::next(CsvRecord& record) {
    if (m_pos >= m_size)
        return false;
    record.line = m_line;
    record.fields.clear();

    // A blank line gives a record without fields.
    qsizetype p = m_pos;
    while (p < m_size && m_data[p] != QLatin1Char('\n') && m_data[p].unicode() <= 32)
        ++p;
    if (p >= m_size || m_data[p] == QLatin1Char('\n')) {
        m_pos = p < m_size ? p + 1 : p;
        ++m_line;
        return true;
    }

    const qsizetype start = m_pos;
    const int startLine = m_line;
    bool end = false;
    while (!end) {
        CsvField field;
        end = readField(field);
        record.fields.push_back(std::move(field));
        if (m_pos - start > kMaxRecordChars)
            throw platform::Error(
                QStringLiteral(
                    "Zeile %1 der Importdatei ist länger als %2 Zeichen; die Datei enthält wohl keine "
                    "Datensätze.")
                    .arg(startLine)
                    .arg(QLocale(QLocale::German).toString(qlonglong(kMaxRecordChars))));
    }
    return true;
}

bool CsvRecordReader::readField(CsvField& field) {
    const qsizetype from = m_pos;
    if (m_pos < m_size && m_data[m_pos] == QLatin1Char('"')) {
        QString value;
        qsizetype p = m_pos + 1;
        int lines = 0;
        while (p < m_size) {
            const QChar c = m_data[p];
            if (c == QLatin1Char('"')) {
                const qsizetype after = p + 1;
                if (after < m_size && m_data[after] == QLatin1Char('"')) {
                    value += QLatin1Char('"');
                    p += 2;
                    continue;
                }
                // The closing quote: followed by the separator, a line end or the end of the text.
                if (after >= m_size) {
                    m_pos = after;
                    m_line += lines;
                    field.text = std::move(value);
                    field.quoted = true;
                    return true;
                }
                const QChar n = m_data[after];
                if (n == m_separator) {
                    m_pos = after + 1;
                    m_line += lines;
                    field.text = std::move(value);
                    field.quoted = true;
                    return false;
                }
                if (n == QLatin1Char('\n') ||
                    (n == QLatin1Char('\r') && after + 1 < m_size &&
                     m_data[after + 1] == QLatin1Char('\n')) ||
                    (n == QLatin1Char('\r') && after + 1 == m_size)) {
                    m_pos = after + (n == QLatin1Char('\r') ? 2 : 1);
                    m_line += lines + 1;
                    field.text = std::move(value);
                    field.quoted = true;
                    return true;
                }
                // A stray quote inside the value.
                value += c;
                ++p;
                continue;
            }
            if (c == QLatin1Char('\n'))
                ++lines;
            value += c;
            ++p;
            if (p - from > kMaxRecordChars) {
                m_pos = p;
                return true; // next() reports the length
            }
        }
        // Never closed: the quote was an ordinary character.
    }
    return readPlain(field, from);
}

bool CsvRecordReader::readPlain(CsvField& field, qsizetype from) {
    qsizetype p = from;
    while (p < m_size) {
        const QChar c = m_data[p];
        if (c == m_separator) {
            field.text = QString(m_data + from, p - from);
            field.quoted = false;
            m_pos = p + 1;
            return false;
        }
        if (c == QLatin1Char('\n')) {
            qsizetype end = p;
            if (end > from && m_data[end - 1] == QLatin1Char('\r'))
                --end;
            field.text = QString(m_data + from, end - from);
            field.quoted = false;
            m_pos = p + 1;
            ++m_line;
            return true;
        }
        ++p;
    }
    qsizetype end = p;
    if (end > from && m_data[end - 1] == QLatin1Char('\r'))
        --end;
    field.text = QString(m_data + from, end - from);
    field.quoted = false;
    m_pos = p;
    return true;
}

} // namespace tavikcsv
