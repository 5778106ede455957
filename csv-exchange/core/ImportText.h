#pragma once

// Loading an import file and turning its bytes into text: UTF-8 (with or without byte-order
// mark), UTF-16 with byte-order mark, the DOS code page when asked for, otherwise the ANSI code
// page; a file that is neither valid UTF-8 nor plain ANSI is decoded line by line.

#include <QByteArray>
#include <QString>
#include <memory>

namespace tavikcsv {

enum class TextEncoding { Utf8, Utf8Bom, Utf16, Ansi, Dos, Mixed };

// "UTF-8", "ANSI (Windows-1252)", ... for messages.
QString encodingName(TextEncoding encoding);

struct ImportText {
    QString text;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Files above this size are refused by the readers that hold the whole text (readImportFile,
// and ImportTextStream for UTF-16 files); ImportTextStream reads other files of any size.
constexpr qint64 kMaxImportFileBytes = 256LL * 1024 * 1024;

// Decodes the bytes of an import file. `dos` ("Daten im DOS - Format") decodes them as code page
// 850 unless a byte-order mark names the encoding. Throws platform::Error for bytes that are
// no text (NUL bytes outside a UTF-16 file), naming the line.
ImportText decodeImportBytes(const QByteArray& bytes, bool dos);

// Reads and decodes the file. Throws platform::Error with a German message for a missing file,
// a folder, an unreadable or too large file, or one that holds no text.
ImportText readImportFile(const QString& path, bool dos);

// The bytes read for the header: enough for any first record the import accepts (a record of
// kMaxRecordChars characters takes at most four bytes each).
constexpr qint64 kImportHeadBytes = 4LL * 1024 * 1024 + 8;

// Reads and decodes only the start of the file (of any size), up to the last whole line within
// `most` bytes: enough for its header, so that choosing options does not read a large file
// again and again. The first line decodes as in readImportFile. Throws as readImportFile does.
ImportText readImportHead(const QString& path, bool dos, qint64 most = kImportHeadBytes);

// The text of an import file in pieces of about a megabyte, decoded as readImportFile decodes
// the whole, so that an import holds a piece at a time whatever the file's size. A first pass
// over the file finds the encoding (and where the last quote lies that could close a quoted
// field of records separated by `separator`); next() then decodes piece after piece. A UTF-16
// file is decoded whole (up to kMaxImportFileBytes). Throws as readImportFile does.
class ImportTextStream {
public:
    ImportTextStream(const QString& path, bool dos, QChar separator);
    ~ImportTextStream();
    ImportTextStream(const ImportTextStream&) = delete;
    ImportTextStream& operator=(const ImportTextStream&) = delete;

    TextEncoding encoding() const { return m_encoding; }
    // The next piece: it ends after a line end where one lies within reach, never inside a
    // character or between CR and LF; false at the end of the file.
    bool next(QString& piece);
    // True when the file beyond the pieces given so far holds a quote followed by the
    // separator, a line end or the end of the file (one that could close a quoted field).
    bool closerMayFollow() const { return m_lastCloser >= m_given; }
    // The bytes of the file and those decoded so far (for progress).
    qint64 size() const;
    qint64 done() const { return m_given; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    TextEncoding m_encoding = TextEncoding::Ansi;
    qint64 m_given = 0;       // bytes of the file handed out as text
    qint64 m_lastCloser = -1; // the offset of the last quote that could close a field
};

} // namespace tavikcsv
