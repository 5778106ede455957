#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace platform::sheet {

// The record layer of an Excel binary workbook stream (BIFF): records of a 16-bit type and a
// 16-bit length, and the data reader that follows a record into the CONTINUE records after it.
// Every read is checked against the data present; running past it is a damaged workbook.

namespace biff {
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kContinue = 0x003C;
} // namespace biff

class BiffRecordStream {
public:
    BiffRecordStream(const QString& path, QByteArrayView stream);

    // Moves to the next record; false at the end of the stream.
    bool next();
    quint16 type() const { return m_type; }
    QByteArrayView data() const { return m_data; }
    // The offset of the current record's header, and of the record after it.
    qint64 offset() const { return m_offset; }
    qint64 position() const { return m_position; }
    qint64 size() const { return m_stream.size(); }
    void seek(qint64 offset);

    // The current record's data followed by the data of the CONTINUE records after it; the
    // stream moves past them.
    std::vector<QByteArrayView> dataWithContinuations();

    [[noreturn]] void fail(const QString& detail) const;

private:
    bool nextIsContinue() const;

    QString m_path;
    QByteArrayView m_stream;
    qint64 m_position = 0;
    qint64 m_offset = 0;
    quint16 m_type = 0;
    QByteArrayView m_data;
};

// Reads the data of one record (and its CONTINUE records, each a segment) in order. Texts are
// BIFF8 Unicode strings (a flag byte chooses one or two bytes a character; a string split
// between records repeats the flag byte at the start of the next one) or, in BIFF5, strings of
// bytes in the workbook's code page (its CODEPAGE record; Windows-1252 when it has none).
class BiffDataReader {
public:
    BiffDataReader(const BiffRecordStream& records, std::vector<QByteArrayView> segments, bool unicode,
                   int codePage = 1252);

    quint8 u8();
    quint16 u16();
    quint32 u32();
    void skip(qint64 bytes);
    bool atEnd();

    // A string with a length field of `lengthBytes` (1 or 2) before it.
    QString text(int lengthBytes);
    // An SST entry: a string that may carry formatting runs and phonetic data, which are skipped.
    QString richText();

private:
    bool advance();
    QString characters(quint32 count, bool twoBytes);

    const BiffRecordStream& m_records;
    std::vector<QByteArrayView> m_segments;
    size_t m_segment = 0;
    qsizetype m_at = 0;
    bool m_unicode;
    int m_codePage;
};

} // namespace platform::sheet
