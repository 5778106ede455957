#pragma once

// Splits the text of an import file into records and fields. A field that begins with a double
// quote is read as a quoted field: separators and line breaks inside belong to the value, and a
// doubled quote stands for one quote. CR LF, LF and CR alone each end a line. A quote inside that is followed
// by neither the separator, a line end nor a second quote is taken as it stands (files of exporters that did
// not double their quotes), and a quote that is never closed counts as an ordinary character. Reading is
// linear in the length of the text, however many quotes stay open.

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace tavikcsv {

struct CsvField {
    QString text;
    bool quoted = false; // read from a quoted field (its quotes already removed)
};

struct CsvRecord {
    QVector<CsvField> fields; // empty for a blank line
    int line = 0;             // the file line the record begins on (from 1)
    int fieldCount() const { return int(fields.size()); }
};

// Records longer than this are refused: no text file of pupil data has them.
constexpr qsizetype kMaxRecordChars = 1 << 20;

class CsvRecordReader {
public:
    CsvRecordReader(const QString& text, QChar separator);
    // A part of a longer text that begins at line `firstLine`, at a record's start. With
    // `continues`, more text follows: a record that reaches the end of this part, or a quoted
    // field that does not close in it while `closerMayFollow` (a quote that could close it
    // lies in the text still to come), is not read; next() returns false with needsMore().
    CsvRecordReader(const QString& text, QChar separator, int firstLine, bool continues,
                    bool closerMayFollow);

    // Reads the next record; false at the end of the text. A line that consists only of
    // characters 0 to 32 gives a record without fields. Throws platform::Error for a record
    // longer than kMaxRecordChars (a quote that is never closed does not make one; one that
    // closes only after that many characters is named with the lines it spans).
    bool next(CsvRecord& record);

    // The line the next record begins on.
    int line() const { return m_line; }
    // Where the next record begins in the text.
    qsizetype position() const { return m_pos; }
    // The last next() stopped before a record that needs the text still to come.
    bool needsMore() const { return m_needsMore; }

private:
    bool readField(CsvField& field);                 // returns true when the record ends after it
    bool readQuoted(CsvField& field);                // false when the quote is never closed
    bool readPlain(CsvField& field, qsizetype from); // returns true when the record ends
    bool closesAt(qsizetype quote) const;            // the quote at `quote` ends a quoted field
    bool isLineEnd(qsizetype p) const;               // LF, or CR (alone or before LF)
    qsizetype afterLineEnd(qsizetype p) const;       // past the line end at `p`

    const QString& m_text;
    const QChar* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    QChar m_separator;
    int m_line = 1;
    // No quote at or after this position can close a quoted field that was opened before it:
    // a field whose quote is never closed scanned the text to its end and found none. Later
    // fields stop their search here, so no stretch of text is searched twice.
    qsizetype m_noCloserFrom;
    bool m_quotedEnd = false; // set by readQuoted: the record ends after the field it read
    bool m_continues = false;
    bool m_closerMayFollow = false;
    bool m_needsMore = false;
    bool m_reachedEnd = false; // the record being read ran into the end of the text
};

// The records of a text handed over in pieces (each ending after a line end, the last at the
// end of the text), read as they come: a record that spans pieces is read once its end has
// arrived, so that memory holds a piece and one record, whatever the size of the whole text.
// Records, lines and limits are those of CsvRecordReader over the whole text.
class CsvRecordStream {
public:
    // `piece` gives the next piece (false at the end); `closerMayFollow` tells whether the
    // pieces not given yet hold a quote that could close a quoted field.
    CsvRecordStream(std::function<bool(QString& piece)> piece, std::function<bool()> closerMayFollow,
                    QChar separator);
    bool next(CsvRecord& record);

private:
    std::function<bool(QString&)> m_piece;
    std::function<bool()> m_closerMayFollow;
    QChar m_separator;
    QString m_buffer;
    std::optional<CsvRecordReader> m_reader;
    bool m_ended = false;
};

} // namespace tavikcsv
