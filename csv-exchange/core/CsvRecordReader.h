#pragma once

// Splits the text of an import file into records and fields. A field that begins with a double
// quote is read as a quoted field: separators and line breaks inside belong to the value, and a
// doubled quote stands for one quote. CR LF, LF and CR alone each end a line. A quote inside that is followed
// by neither the separator, a line end nor a second quote is taken as it stands (files of exporters that did
// not double their quotes), and a quote that is never closed counts as an ordinary character. Reading is
// linear in the length of the text, however many quotes stay open.

#include <QString>
#include <QVector>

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

    // Reads the next record; false at the end of the text. A line that consists only of
    // characters 0 to 32 gives a record without fields. Throws platform::Error for a record
    // longer than kMaxRecordChars (a quote that is never closed does not make one; one that
    // closes only after that many characters is named with the lines it spans).
    bool next(CsvRecord& record);

    // The line the next record begins on.
    int line() const { return m_line; }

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
};

} // namespace tavikcsv
