#include "csv-exchange/core/ImportText.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QVector>
#include <optional>
#include <utility>

namespace tavikcsv {

namespace codepage = platform::codepage;

QString encodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf8Bom:
        return QStringLiteral("UTF-8 mit Byte-Order-Mark");
    case TextEncoding::Utf16:
        return QStringLiteral("UTF-16");
    case TextEncoding::Ansi:
        return QStringLiteral("ANSI (Windows-1252)");
    case TextEncoding::Dos:
        return QStringLiteral("DOS (Codepage 850)");
    case TextEncoding::Mixed:
        return QStringLiteral("gemischt UTF-8 und ANSI (Windows-1252)");
    }
    return {};
}

namespace {

int lineOfOffset(const QByteArray& bytes, qsizetype offset) {
    return int(bytes.left(offset).count('\n')) + 1;
}

void refuseNulBytes(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        throw platform::Error(
            QStringLiteral("Die Datei enthält Nullbytes (Zeile %1) und ist keine Textdatei.")
                .arg(lineOfOffset(bytes, nul)),
            QStringLiteral("Byte %1").arg(nul));
}

bool hasNonAscii(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return true;
    }
    return false;
}

// Windows-1252 text: bytes outside 0x80..0x9F stand for the code point of the same number, so
// only those 32 need the code page's table (asked once each).
QString decodeAnsi(const QByteArray& bytes) {
    static const QString high = [] {
        QByteArray b;
        for (int i = 0x80; i < 0xA0; ++i)
            b += char(i);
        return codepage::fromAnsi(b);
    }();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        const uchar u = uchar(c);
        *out++ = (u >= 0x80 && u < 0xA0) ? high[u - 0x80] : QChar(u);
    }
    return text;
}

// Neither valid UTF-8 as a whole nor known to be ANSI: each line in the encoding it is valid
// in, so lines added by an ANSI program to a UTF-8 file (or the other way round) keep their
// umlauts.
ImportText decodeByLine(const QByteArray& bytes) {
    // Which lines are UTF-8: those with non-ASCII bytes that form valid UTF-8.
    QVector<std::pair<qsizetype, bool>> lines; // (end, utf8) of each line
    bool anyUtf8 = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray line = QByteArray::fromRawData(bytes.constData() + start, end - start);
        const bool utf8 = hasNonAscii(line.constData(), line.size()) && codepage::isValidUtf8(line);
        anyUtf8 = anyUtf8 || utf8;
        lines.push_back({end, utf8});
        start = end;
    }
    ImportText result;
    if (!anyUtf8) {
        result.text = decodeAnsi(bytes);
        result.encoding = TextEncoding::Ansi;
        return result;
    }
    result.text.reserve(bytes.size());
    start = 0;
    qsizetype i = 0;
    while (i < lines.size()) {
        // A run of lines in the same encoding is decoded in one go.
        const bool utf8 = lines[i].second;
        qsizetype j = i;
        while (j + 1 < lines.size() && lines[j + 1].second == utf8)
            ++j;
        const qsizetype end = lines[j].first;
        const QByteArray run = QByteArray::fromRawData(bytes.constData() + start, end - start);
        result.text += utf8 ? QString::fromUtf8(run) : decodeAnsi(run);
        start = end;
        i = j + 1;
    }
    result.encoding = TextEncoding::Mixed;
    return result;
}

} // namespace

ImportText decodeImportBytes(const QByteArray& bytes, bool dos) {
    ImportText result;
    if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                              (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF))) {
        const bool little = uchar(bytes[0]) == 0xFF;
        const qsizetype units = (bytes.size() - 2) / 2;
        result.text.resize(units);
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i) {
            const char16_t u =
                little ? char16_t(p[2 * i] | (p[2 * i + 1] << 8)) : char16_t((p[2 * i] << 8) | p[2 * i + 1]);
            result.text[i] = QChar(u);
        }
        const qsizetype nul = result.text.indexOf(QChar(0));
        if (nul >= 0)
            throw platform::Error(
                QStringLiteral("Die Datei enthält Nullzeichen (Zeile %1) und ist keine Textdatei.")
                    .arg(result.text.left(nul).count(QLatin1Char('\n')) + 1));
        result.encoding = TextEncoding::Utf16;
        return result;
    }
    refuseNulBytes(bytes);
    if (codepage::hasUtf8Bom(bytes)) {
        result.text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
        result.encoding = TextEncoding::Utf8Bom;
        return result;
    }
    if (dos) {
        result.text = codepage::fromOem(bytes);
        result.encoding = TextEncoding::Dos;
        return result;
    }
    if (!hasNonAscii(bytes.constData(), bytes.size())) {
        result.text = QString::fromLatin1(bytes);
        result.encoding = TextEncoding::Ansi;
        return result;
    }
    if (codepage::isValidUtf8(bytes)) {
        result.text = QString::fromUtf8(bytes);
        result.encoding = TextEncoding::Utf8;
        return result;
    }
    return decodeByLine(bytes);
}

namespace {

// Opens the import file after the checks every reader of it makes; `whole`: for a reader that
// holds all of its text, which is bound by the size limit.
void openImportFile(QFile& file, const QString& path, bool whole = true) {
    const QString shown = QDir::toNativeSeparators(path);
    if (path.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Bitte geben Sie den Namen der Importdatei an."));
    const QFileInfo info(path);
    if (!info.exists())
        throw platform::Error(QStringLiteral("Die Importdatei \"%1\" wurde nicht gefunden.").arg(shown));
    if (info.isDir())
        throw platform::Error(QStringLiteral("\"%1\" ist ein Ordner und keine Importdatei.").arg(shown));
    if (whole && info.size() > kMaxImportFileBytes)
        throw platform::Error(
            QStringLiteral("Die Importdatei \"%1\" ist mit %2 MB zu groß (höchstens %3 MB).")
                .arg(shown)
                .arg(info.size() / (1024 * 1024))
                .arg(kMaxImportFileBytes / (1024 * 1024)));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Die Importdatei \"%1\" kann nicht gelesen werden: %2")
                                  .arg(shown, file.errorString()));
}

QByteArray readBytes(QFile& file, qint64 most) {
    const QByteArray bytes = most < 0 ? file.readAll() : file.read(most);
    if (file.error() != QFileDevice::NoError)
        throw platform::Error(QStringLiteral("Die Importdatei \"%1\" kann nicht gelesen werden: %2")
                                  .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    return bytes;
}

ImportText decodeFileBytes(const QString& path, const QByteArray& bytes, bool dos) {
    try {
        return decodeImportBytes(bytes, dos);
    } catch (const platform::Error& e) {
        throw platform::Error(QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(path), e.message()),
                              e.detail());
    }
}

// The length of `bytes` up to and with its last line feed, in the unit size of the encoding a
// byte-order mark names (a UTF-16 line feed is two bytes); all of them when there is none.
qsizetype wholeLines(const QByteArray& bytes) {
    const bool utf16le = bytes.startsWith("\xFF\xFE");
    const bool utf16be = bytes.startsWith("\xFE\xFF");
    if (!utf16le && !utf16be) {
        const qsizetype feed = bytes.lastIndexOf('\n');
        return feed < 0 ? bytes.size() : feed + 1;
    }
    for (qsizetype i = (bytes.size() & ~qsizetype(1)) - 2; i >= 2; i -= 2) {
        const char low = utf16le ? bytes[i] : bytes[i + 1];
        const char high = utf16le ? bytes[i + 1] : bytes[i];
        if (low == '\n' && high == 0)
            return i + 2;
    }
    return bytes.size() & ~qsizetype(1);
}

// Hands the file from `start` on to `piece` in parts of about kPieceBytes, each ending after a
// line feed (the last one at the end of the file), so that no line and no UTF-8 sequence is cut.
constexpr qint64 kPieceBytes = 1 << 20;

template <typename Piece> void forEachLinePiece(QFile& file, qint64 start, Piece piece) {
    if (!file.seek(start))
        throw platform::Error(QStringLiteral("Die Importdatei \"%1\" kann nicht gelesen werden: %2")
                                  .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    QByteArray carry;
    for (;;) {
        const QByteArray chunk = readBytes(file, kPieceBytes);
        if (chunk.isEmpty())
            break;
        carry += chunk;
        const qsizetype feed = carry.lastIndexOf('\n');
        if (feed < 0)
            continue; // a line longer than a piece grows until its end
        piece(QByteArray::fromRawData(carry.constData(), feed + 1));
        carry.remove(0, feed + 1);
    }
    if (!carry.isEmpty())
        piece(carry);
}
// Where a piece of `bytes` may end: after its last line feed; without one (a line longer than a
// piece), once `bytes` holds `most`, before a UTF-8 sequence that is not complete and never
// after a CR (its LF may follow). 0 when the piece should grow.
qsizetype pieceEnd(const QByteArray& bytes, qsizetype most) {
    const qsizetype feed = bytes.lastIndexOf('\n');
    if (feed >= 0)
        return feed + 1;
    if (bytes.size() < most)
        return 0;
    qsizetype end = bytes.size();
    while (end > 0 && (uchar(bytes[end - 1]) & 0xC0) == 0x80)
        --end;
    if (end > 0 && uchar(bytes[end - 1]) >= 0xC0)
        --end; // the lead byte of the sequence cut off
    while (end > 0 && bytes[end - 1] == '\r')
        --end;
    return end > 0 ? end : bytes.size();
}

// The pieces of ImportTextStream: small, so that reading, decoding and the record being read
// stay within a few megabytes.
constexpr qint64 kStreamPieceBytes = 256 * 1024;

// Hands the file from `start` on to `piece` in parts that end where pieceEnd allows, so that a
// file without line ends is read in bounded parts too.
template <typename Piece> void forEachStreamPiece(QFile& file, qint64 start, Piece piece) {
    if (!file.seek(start))
        throw platform::Error(QStringLiteral("Die Importdatei \"%1\" kann nicht gelesen werden: %2")
                                  .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    QByteArray carry;
    for (;;) {
        const QByteArray chunk = readBytes(file, kStreamPieceBytes);
        if (chunk.isEmpty())
            break;
        carry += chunk;
        const qsizetype end = pieceEnd(carry, 4 * kStreamPieceBytes);
        if (end == 0)
            continue;
        piece(QByteArray::fromRawData(carry.constData(), end));
        carry.remove(0, end);
    }
    if (!carry.isEmpty())
        piece(carry);
}

} // namespace

// The whole file is never held as bytes beside its text: a first pass over the file in pieces
// finds the encoding (as decodeImportBytes does for the whole), a second one decodes piece by
// piece into the text, with the result of decodeImportBytes. UTF-16 files and files with NUL
// bytes (refused with the line named) take decodeImportBytes on the whole file.
ImportText readImportFile(const QString& path, bool dos) {
    QFile file;
    openImportFile(file, path);
    const QByteArray start = file.peek(3);
    const bool utf16 = start.size() >= 2 && ((uchar(start[0]) == 0xFF && uchar(start[1]) == 0xFE) ||
                                             (uchar(start[0]) == 0xFE && uchar(start[1]) == 0xFF));
    bool nul = false;
    bool nonAscii = false;
    bool validUtf8 = true;
    if (!utf16) {
        forEachLinePiece(file, 0, [&](const QByteArray& piece) {
            nul = nul || piece.contains('\0');
            if (hasNonAscii(piece.constData(), piece.size())) {
                nonAscii = true;
                validUtf8 = validUtf8 && codepage::isValidUtf8(piece);
            }
        });
    }
    if (utf16 || nul) {
        file.seek(0);
        return decodeFileBytes(path, readBytes(file, -1), dos);
    }

    const bool bom = codepage::hasUtf8Bom(start);
    const bool mixed = !bom && !dos && nonAscii && !validUtf8;
    ImportText result;
    if (bom)
        result.encoding = TextEncoding::Utf8Bom;
    else if (dos)
        result.encoding = TextEncoding::Dos;
    else if (!nonAscii || mixed)
        result.encoding = TextEncoding::Ansi; // mixed: Mixed once a piece holds a UTF-8 line
    else
        result.encoding = TextEncoding::Utf8;
    const TextEncoding chosen = result.encoding;
    result.text.reserve(qsizetype(file.size()));
    forEachLinePiece(file, bom ? 3 : 0, [&](const QByteArray& piece) {
        if (mixed) {
            ImportText part = decodeByLine(piece);
            if (part.encoding == TextEncoding::Mixed)
                result.encoding = TextEncoding::Mixed;
            result.text += part.text;
        } else if (chosen == TextEncoding::Dos) {
            result.text += codepage::fromOem(piece);
        } else if (chosen == TextEncoding::Ansi) {
            result.text += QLatin1StringView(piece);
        } else {
            result.text += QString::fromUtf8(piece);
        }
    });
    result.text.squeeze();
    return result;
}

struct ImportTextStream::State {
    QFile file;
    qint64 size = 0;
    bool dos = false;
    bool mixed = false;
    TextEncoding chosen = TextEncoding::Ansi;
    std::optional<QString> whole; // a UTF-16 file, decoded at once
    QByteArray carry;
    bool atEnd = false;
};

namespace {

// Whether the file starts with a UTF-16 byte-order mark (then it is read whole).
bool startsWithUtf16Mark(const QString& path) {
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = probe.peek(2);
    return start.size() >= 2 && ((uchar(start[0]) == 0xFF && uchar(start[1]) == 0xFE) ||
                                 (uchar(start[0]) == 0xFE && uchar(start[1]) == 0xFF));
}

// What the first pass over the file finds: NUL bytes, non-ASCII bytes and whether the lines that
// have them are UTF-8, and the last quote that could close a quoted field.
struct FirstPass {
    bool nul = false;
    bool nonAscii = false;
    bool validUtf8 = true;
    bool anyUtf8Line = false;
    qint64 lastCloser = -1;
};

// Whether the non-ASCII lines of a piece are UTF-8.
void noteLineEncodings(const QByteArray& piece, FirstPass& pass) {
    const char* p = piece.constData();
    const qsizetype n = piece.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = piece.indexOf('\n', start);
        end = end < 0 ? n : end + 1;
        const QByteArray line = QByteArray::fromRawData(p + start, end - start);
        if (hasNonAscii(line.constData(), line.size())) {
            const bool utf8 = codepage::isValidUtf8(line);
            pass.validUtf8 = pass.validUtf8 && utf8;
            pass.anyUtf8Line = pass.anyUtf8Line || utf8;
        }
        start = end;
    }
}

FirstPass firstPass(QFile& file, QChar separator) {
    FirstPass pass;
    const bool asciiSeparator = separator.unicode() < 0x80;
    const char sep = asciiSeparator ? char(separator.unicode()) : '\0';
    // A quote closes a quoted field that is open before it when it ends a run of an odd number
    // of quotes (the others pair up as doubled quotes) and the separator, a line end or the end
    // of the file follows.
    qint64 offset = 0;
    qint64 run = 0; // quotes in the run that reaches the end of what was seen
    const auto runEnds = [&](qint64 at, char next, bool atEnd) {
        if (run % 2 == 1 && (atEnd || !asciiSeparator || next == sep || next == '\n' || next == '\r'))
            pass.lastCloser = at - 1;
        run = 0;
    };
    forEachStreamPiece(file, 0, [&](const QByteArray& piece) {
        const char* p = piece.constData();
        const qsizetype n = piece.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char c = p[i];
            if (c == '"') {
                ++run;
                continue;
            }
            if (run > 0)
                runEnds(offset + i, c, false);
            if (c == '\0')
                pass.nul = true;
        }
        if (hasNonAscii(p, n)) {
            pass.nonAscii = true;
            noteLineEncodings(piece, pass);
        }
        offset += n;
    });
    if (run > 0)
        runEnds(offset, '\0', true); // quotes at the end of the file
    return pass;
}

} // namespace

ImportTextStream::ImportTextStream(const QString& path, bool dos, QChar separator) : m_state(new State) {
    State& st = *m_state;
    // Only the whole-text readers are bound by the file's size.
    if (startsWithUtf16Mark(path)) {
        ImportText text = readImportFile(path, dos);
        st.whole = std::move(text.text);
        m_encoding = text.encoding;
        st.size = QFileInfo(path).size();
        return;
    }
    openImportFile(st.file, path, false);
    st.size = st.file.size();
    st.dos = dos;

    const FirstPass pass = firstPass(st.file, separator);
    m_lastCloser = pass.lastCloser;
    if (pass.nul) {
        // Refused with the line named, as readImportFile does.
        st.file.seek(0);
        decodeFileBytes(path, readBytes(st.file, -1), dos);
    }
    st.file.seek(0);
    const bool bom = codepage::hasUtf8Bom(st.file.peek(3));
    st.mixed = !bom && !dos && pass.nonAscii && !pass.validUtf8;
    if (bom)
        st.chosen = TextEncoding::Utf8Bom;
    else if (dos)
        st.chosen = TextEncoding::Dos;
    else if (!pass.nonAscii || st.mixed)
        st.chosen = TextEncoding::Ansi;
    else
        st.chosen = TextEncoding::Utf8;
    m_encoding = st.mixed && pass.anyUtf8Line ? TextEncoding::Mixed : st.chosen;
    if (bom) {
        st.file.seek(3);
        m_given = 3;
    }
}

ImportTextStream::~ImportTextStream() = default;

qint64 ImportTextStream::size() const {
    return m_state->size;
}

bool ImportTextStream::next(QString& piece) {
    State& st = *m_state;
    if (st.whole) {
        if (st.atEnd)
            return false;
        st.atEnd = true;
        piece = std::move(*st.whole);
        m_given = st.size;
        m_lastCloser = -1;
        return true;
    }
    QByteArray bytes;
    for (;;) {
        if (!st.atEnd) {
            const QByteArray chunk = readBytes(st.file, kStreamPieceBytes);
            if (chunk.isEmpty())
                st.atEnd = true;
            st.carry += chunk;
        }
        if (st.carry.isEmpty())
            return false;
        const qsizetype end = st.atEnd ? st.carry.size() : pieceEnd(st.carry, 4 * kStreamPieceBytes);
        if (end == 0)
            continue;
        bytes = st.carry.left(end);
        st.carry.remove(0, end);
        break;
    }
    m_given += bytes.size();
    if (st.mixed)
        piece = decodeByLine(bytes).text;
    else if (st.chosen == TextEncoding::Dos)
        piece = codepage::fromOem(bytes);
    else if (st.chosen == TextEncoding::Ansi)
        piece = QString(QLatin1StringView(bytes));
    else
        piece = QString::fromUtf8(bytes);
    return true;
}

ImportText readImportHead(const QString& path, bool dos, qint64 most) {
    QFile file;
    openImportFile(file, path, false);
    QByteArray bytes = readBytes(file, most);
    if (!file.atEnd())
        bytes.truncate(wholeLines(bytes)); // no line or character cut in two
    return decodeFileBytes(path, bytes, dos);
}

} // namespace tavikcsv
