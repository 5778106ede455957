#include "platform/spreadsheet/BiffRecords.h"

#include "platform/codepage/Codepage.h"
#include "platform/spreadsheet/CompoundFile.h"

#include <QtEndian>
#include <algorithm>

namespace platform::sheet {

BiffRecordStream::BiffRecordStream(const QString& path, QByteArrayView stream)
    : m_path(path), m_stream(stream) {}

bool BiffRecordStream::next() {
    const qint64 left = m_stream.size() - m_position;
    if (left <= 0)
        return false;
    if (left < 4)
        fail(QStringLiteral("record header cut off at %1").arg(m_position));
    const char* header = m_stream.data() + m_position;
    const quint16 length = qFromLittleEndian<quint16>(header + 2);
    if (left - 4 < length)
        fail(QStringLiteral("record %1 at %2 runs past the end of the stream")
                 .arg(qFromLittleEndian<quint16>(header), 4, 16, QLatin1Char('0'))
                 .arg(m_position));
    m_offset = m_position;
    m_type = qFromLittleEndian<quint16>(header);
    m_data = m_stream.sliced(m_position + 4, length);
    m_position += 4 + length;
    return true;
}

void BiffRecordStream::seek(qint64 offset) {
    if (offset < 0 || offset > m_stream.size())
        fail(QStringLiteral("seek to %1 beyond the stream of %2 bytes").arg(offset).arg(m_stream.size()));
    m_position = offset;
}

bool BiffRecordStream::nextIsContinue() const {
    return m_stream.size() - m_position >= 4 &&
           qFromLittleEndian<quint16>(m_stream.data() + m_position) == biff::kContinue;
}

std::vector<QByteArrayView> BiffRecordStream::dataWithContinuations() {
    std::vector<QByteArrayView> segments{m_data};
    while (nextIsContinue()) {
        next();
        segments.push_back(m_data);
    }
    return segments;
}

void BiffRecordStream::fail(const QString& detail) const {
    failDamagedWorkbook(m_path, QStringLiteral("BIFF: ") + detail);
}

BiffDataReader::BiffDataReader(const BiffRecordStream& records, std::vector<QByteArrayView> segments,
                               bool unicode, int codePage)
    : m_records(records), m_segments(std::move(segments)), m_unicode(unicode), m_codePage(codePage) {}

bool BiffDataReader::advance() {
    if (m_segment + 1 >= m_segments.size())
        return false;
    ++m_segment;
    m_at = 0;
    return true;
}

bool BiffDataReader::atEnd() {
    while (m_at >= m_segments[m_segment].size())
        if (!advance())
            return true;
    return false;
}

quint8 BiffDataReader::u8() {
    if (atEnd())
        m_records.fail(QStringLiteral("record data ends early"));
    return static_cast<quint8>(m_segments[m_segment][m_at++]);
}

quint16 BiffDataReader::u16() {
    const quint16 low = u8();
    return quint16(low | (quint16(u8()) << 8));
}

quint32 BiffDataReader::u32() {
    const quint32 low = u16();
    return low | (quint32(u16()) << 16);
}

void BiffDataReader::skip(qint64 bytes) {
    while (bytes > 0) {
        if (atEnd())
            m_records.fail(QStringLiteral("record data ends early"));
        const qint64 take = std::min<qint64>(bytes, m_segments[m_segment].size() - m_at);
        m_at += take;
        bytes -= take;
    }
}

QString BiffDataReader::characters(quint32 count, bool twoBytes) {
    if (!m_unicode) {
        QByteArray bytes;
        bytes.reserve(count);
        while (bytes.size() < qsizetype(count))
            bytes.append(char(u8()));
        return codepage::fromWindowsCodePage(bytes, m_codePage);
    }
    QString text;
    text.reserve(count);
    while (count > 0) {
        const QByteArrayView segment = m_segments[m_segment];
        if (m_at >= segment.size()) {
            // A string split between records goes on with a flag byte of its own.
            if (!advance())
                m_records.fail(QStringLiteral("text runs past its record"));
            twoBytes = (u8() & 1) != 0;
            continue;
        }
        const qsizetype available = segment.size() - m_at;
        const quint32 n = quint32(std::min<qsizetype>(count, twoBytes ? available / 2 : available));
        if (n == 0)
            m_records.fail(QStringLiteral("character split between records"));
        const char* p = segment.data() + m_at;
        if (twoBytes) {
            for (quint32 i = 0; i < n; ++i)
                text.append(QChar(qFromLittleEndian<quint16>(p + 2 * i)));
            m_at += 2 * qsizetype(n);
        } else {
            // One byte a character: the low half of UTF-16, that is Latin-1.
            text.append(QLatin1String(p, qsizetype(n)));
            m_at += n;
        }
        count -= n;
    }
    return text;
}

QString BiffDataReader::text(int lengthBytes) {
    const quint32 count = lengthBytes == 1 ? u8() : u16();
    if (!m_unicode)
        return characters(count, false);
    const quint8 flags = u8();
    return characters(count, (flags & 1) != 0);
}

QString BiffDataReader::richText() {
    const quint32 count = u16();
    const quint8 flags = u8();
    const quint32 runs = (flags & 0x08) ? u16() : 0;
    const quint32 phonetic = (flags & 0x04) ? u32() : 0;
    QString value = characters(count, (flags & 1) != 0);
    skip(qint64(runs) * 4);
    skip(phonetic);
    return value;
}

} // namespace platform::sheet
