#include "csv-exchange/core/CsvRecordReader.h"

#include "platform/core/Error.h"

#include <QLocale>
#include <algorithm>

namespace tavikcsv {

CsvRecordReader::CsvRecordReader(const QString& text, QChar separator)
    : m_text(text), m_data(text.constData()), m_size(text.size()), m_separator(separator),
      m_noCloserFrom(text.size()) {}

CsvRecordReader::CsvRecordReader(const QString& text, QChar separator, int firstLine, bool continues,
                                 bool closerMayFollow)
    : CsvRecordReader(text, separator) {
    m_line = firstLine;
    m_continues = continues;
    m_closerMayFollow = continues && closerMayFollow;
}

bool CsvRecordReader::next(CsvRecord& record) {
    m_needsMore = false;
    if (m_pos >= m_size) {
        m_needsMore = m_continues;
        return false;
    }
    record.line = m_line;

    // A blank line gives a record without fields.
    qsizetype p = m_pos;
    while (p < m_size && !isLineEnd(p) && m_data[p].unicode() <= 32)
        ++p;
    if (p >= m_size && m_continues) {
        m_needsMore = true;
        return false;
    }
    if (p >= m_size || isLineEnd(p)) {
        record.fields.clear();
        m_pos = p < m_size ? afterLineEnd(p) : p;
        ++m_line;
        return true;
    }

    const qsizetype start = m_pos;
    const int startLine = m_line;
    const qsizetype noCloserBefore = m_noCloserFrom;
    m_reachedEnd = false;
    bool end = false;
    // The fields of the previous record are reused: their texts keep their buffers, so that a
    // record of a 100,000-line file costs no allocation per field.
    qsizetype count = 0;
    while (!end) {
        if (count == record.fields.size())
            record.fields.emplace_back();
        CsvField& field = record.fields[count++];
        end = readField(field);
        if (m_pos - start > kMaxRecordChars)
            throw platform::Error(
                QStringLiteral(
                    "Zeile %1 der Importdatei ist länger als %2 Zeichen; die Datei enthält wohl keine "
                    "Datensätze.")
                    .arg(startLine)
                    .arg(QLocale(QLocale::German).toString(qlonglong(kMaxRecordChars))));
    }
    record.fields.resize(count);
    // The record may go on in the text still to come: it is read again with it.
    if (m_continues && (m_reachedEnd || (m_closerMayFollow && m_noCloserFrom < noCloserBefore))) {
        m_pos = start;
        m_line = startLine;
        m_noCloserFrom = noCloserBefore;
        m_needsMore = true;
        return false;
    }
    return true;
}

bool CsvRecordReader::readField(CsvField& field) {
    const qsizetype from = m_pos;
    if (m_pos < m_size && m_data[m_pos] == QLatin1Char('"') && readQuoted(field))
        return m_quotedEnd;
    // No quote, or one that is never closed: then it is an ordinary character.
    return readPlain(field, from);
}

bool CsvRecordReader::isLineEnd(qsizetype p) const {
    return m_data[p] == QLatin1Char('\n') || m_data[p] == QLatin1Char('\r');
}

qsizetype CsvRecordReader::afterLineEnd(qsizetype p) const {
    return m_data[p] == QLatin1Char('\r') && p + 1 < m_size && m_data[p + 1] == QLatin1Char('\n') ? p + 2
                                                                                                  : p + 1;
}

bool CsvRecordReader::closesAt(qsizetype quote) const {
    const qsizetype after = quote + 1;
    return after >= m_size || m_data[after] == m_separator || isLineEnd(after);
}

bool CsvRecordReader::readQuoted(CsvField& field) {
    const qsizetype from = m_pos;
    QString value;
    // Past the record limit the value is no longer collected: the record is refused once the
    // field turns out to be closed, and read as plain text when it is not.
    auto add = [&value](QChar c) {
        if (value.size() <= kMaxRecordChars)
            value += c;
    };
    qsizetype p = from + 1;
    int lines = 0;
    while (p < m_size) {
        const QChar c = m_data[p];
        if (c != QLatin1Char('"')) {
            if (p >= m_noCloserFrom)
                break; // the text from here on holds no closing quote
            // CR LF, LF and CR alone (old Mac programs) each end a line.
            if (c == QLatin1Char('\n') ||
                (c == QLatin1Char('\r') && (p + 1 == m_size || m_data[p + 1] != QLatin1Char('\n'))))
                ++lines;
            add(c);
            ++p;
            continue;
        }
        if (p + 1 < m_size && m_data[p + 1] == QLatin1Char('"')) {
            add(c); // a doubled quote stands for one
            p += 2;
            continue;
        }
        if (!closesAt(p)) {
            add(c); // a stray quote inside the value
            ++p;
            continue;
        }
        // The closing quote, followed by the separator, a line end or the end of the text.
        if (p - from > kMaxRecordChars)
            throw platform::Error(
                QStringLiteral("Zeile %1 der Importdatei: Der Text in Anführungszeichen, der hier beginnt, "
                               "endet erst in Zeile %2 und ist länger als %3 Zeichen. Fehlt dort ein "
                               "Anführungszeichen, oder steht eines zu viel?")
                    .arg(m_line)
                    .arg(m_line + lines)
                    .arg(QLocale(QLocale::German).toString(qlonglong(kMaxRecordChars))),
                QStringLiteral("quoted field from offset %1 to %2").arg(from).arg(p));
        const qsizetype after = p + 1;
        m_line += lines;
        if (after >= m_size) {
            m_pos = after;
            m_quotedEnd = true;
            m_reachedEnd = true;
        } else if (m_data[after] == m_separator) {
            m_pos = after + 1;
            m_quotedEnd = false;
        } else {
            m_pos = afterLineEnd(after);
            ++m_line;
            m_quotedEnd = true;
        }
        field.text = std::move(value);
        field.quoted = true;
        return true;
    }
    // Never closed. Every quote after the opening run was seen (or lies beyond a point already
    // known to hold none), and none closes: remember that for the fields still to come.
    qsizetype run = from;
    while (run < m_size && m_data[run] == QLatin1Char('"'))
        ++run;
    m_noCloserFrom = std::min(m_noCloserFrom, run);
    return false;
}

bool CsvRecordReader::readPlain(CsvField& field, qsizetype from) {
    qsizetype p = from;
    while (p < m_size) {
        const QChar c = m_data[p];
        if (c == m_separator) {
            field.text.setUnicode(m_data + from, p - from);
            field.quoted = false;
            m_pos = p + 1;
            return false;
        }
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            field.text.setUnicode(m_data + from, p - from);
            field.quoted = false;
            m_pos = afterLineEnd(p);
            ++m_line;
            return true;
        }
        ++p;
    }
    field.text.setUnicode(m_data + from, p - from);
    field.quoted = false;
    m_pos = p;
    m_reachedEnd = true;
    return true;
}

CsvRecordStream::CsvRecordStream(std::function<bool(QString&)> piece, std::function<bool()> closerMayFollow,
                                 QChar separator)
    : m_piece(std::move(piece)), m_closerMayFollow(std::move(closerMayFollow)), m_separator(separator) {}

bool CsvRecordStream::next(CsvRecord& record) {
    for (;;) {
        if (m_reader) {
            if (m_reader->next(record))
                return true;
            if (!m_reader->needsMore())
                return false;
            // A record longer than the limit is refused by the reader; a record still waiting
            // after that many characters waits for a quoted field's closing quote far beyond
            // any record's length: it is refused without keeping more of it.
            if (m_buffer.size() - m_reader->position() > 2 * kMaxRecordChars)
                throw platform::Error(
                    QStringLiteral(
                        "Zeile %1 der Importdatei: Der Text in Anführungszeichen, der hier beginnt, "
                        "ist länger als %2 Zeichen. Fehlt dort ein Anführungszeichen, oder steht "
                        "eines zu viel?")
                        .arg(m_reader->line())
                        .arg(QLocale(QLocale::German).toString(qlonglong(kMaxRecordChars))),
                    QStringLiteral("quoted field from line %1 still open after %2 characters")
                        .arg(m_reader->line())
                        .arg(m_buffer.size() - m_reader->position()));
        }
        // The rest of the buffer (a record begun, or nothing) and the next piece.
        const int line = m_reader ? m_reader->line() : 1;
        QString buffer = m_reader ? m_buffer.mid(m_reader->position()) : QString();
        QString piece;
        if (m_piece(piece))
            buffer += piece;
        else
            m_ended = true;
        m_reader.reset();
        m_buffer = std::move(buffer);
        m_reader.emplace(m_buffer, m_separator, line, !m_ended, !m_ended && m_closerMayFollow());
    }
}

} // namespace tavikcsv
