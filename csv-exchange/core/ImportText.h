#pragma once

// Loading an import file and turning its bytes into text: UTF-8 (with or without byte-order
// mark), UTF-16 with byte-order mark, the DOS code page when asked for, otherwise the ANSI code
// page; a file that is neither valid UTF-8 nor plain ANSI is decoded line by line.

#include <QByteArray>
#include <QString>

namespace tavikcsv {

enum class TextEncoding { Utf8, Utf8Bom, Utf16, Ansi, Dos, Mixed };

// "UTF-8", "ANSI (Windows-1252)", ... for messages.
QString encodingName(TextEncoding encoding);

struct ImportText {
    QString text;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Files above this size are refused rather than read into memory.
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

// Reads and decodes only the start of the file, up to the last whole line within
// kImportHeadBytes: enough for its header, so that choosing options does not read a large file
// again and again. The first line decodes as in readImportFile. Throws as readImportFile does.
ImportText readImportHead(const QString& path, bool dos);

} // namespace tavikcsv
