// The code page conversions on Windows: the system's own tables (MultiByteToWideChar and
// WideCharToMultiByte), with the rules Codepage.h documents laid over them, so that both
// systems give the same bytes and the same replacement counts.
#ifdef _WIN32

#include "platform/codepage/Ascii.h"
#include "platform/codepage/Codepage.h"

#include <QList>

#include <windows.h>

namespace platform::codepage {

namespace {

enum class CodePage : UINT { Ansi = 1252, Oem = 850 };

// Bytes without a character in Windows-1252; they stand for the C1 control of the same number.
bool isUndefinedInAnsi(unsigned value) {
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

using ascii::isAscii;

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// One character of the BMP into a single-byte code page, or nothing when the code page has no
// place for it (no best-fit mapping: "Ł" never becomes "L").
bool encodeOne(char16_t c, UINT cp, char* out) {
    const wchar_t in = static_cast<wchar_t>(c);
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &in, 1, out, 1, "?", &usedDefault);
    return n == 1 && !usedDefault;
}

QByteArray encode(const QString& text, CodePage page, int* replaced) {
    int count = 0;
    QByteArray out;
    const UINT cp = static_cast<UINT>(page);
    if (isAscii(text)) {
        out = text.toLatin1();
    } else {
        // The whole text at once: the usual case, every character has its byte.
        out.resize(text.size());
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, wide(text), int(text.size()), out.data(),
                                          int(out.size()), "?", &usedDefault);
        if (n != text.size() || usedDefault) {
            // Character by character: one '?' per code point the code page cannot hold.
            const QList<uint> ucs4 = text.toUcs4();
            out.resize(ucs4.size());
            for (qsizetype i = 0; i < ucs4.size(); ++i) {
                const uint value = ucs4.at(i);
                char byte = '?';
                if (page == CodePage::Ansi && isUndefinedInAnsi(value))
                    byte = static_cast<char>(value);
                else if (value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF) ||
                         !encodeOne(static_cast<char16_t>(value), cp, &byte))
                    ++count;
                out[i] = byte;
            }
        }
    }
    if (replaced)
        *replaced = count;
    return out;
}

QString decode(const QByteArray& bytes, CodePage page) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const UINT cp = static_cast<UINT>(page);
    // Both code pages are single-byte: one UTF-16 unit per byte.
    QString out(bytes.size(), Qt::Uninitialized);
    const int n = MultiByteToWideChar(cp, 0, bytes.constData(), int(bytes.size()),
                                      reinterpret_cast<wchar_t*>(out.data()), int(out.size()));
    if (n != bytes.size())
        out.fill(u'?');
    if (page == CodePage::Ansi) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const unsigned value = static_cast<unsigned char>(bytes.at(i));
            if (isUndefinedInAnsi(value))
                out[i] = QChar(char16_t(value));
        }
    }
    return out;
}

// Bytes of a multi-byte code page one character at a time, each byte that starts no character
// of the code page as '?'.
QString decodeByCharacter(const QByteArray& bytes, UINT cp) {
    QString out;
    out.reserve(bytes.size());
    wchar_t buffer[4];
    qsizetype i = 0;
    while (i < bytes.size()) {
        int taken = 0;
        for (int length = 1; length <= 4 && i + length <= bytes.size() && taken == 0; ++length) {
            const int n =
                MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData() + i, length, buffer, 4);
            if (n > 0) {
                out.append(QStringView(reinterpret_cast<const char16_t*>(buffer), n));
                taken = length;
            }
        }
        if (taken == 0) {
            out.append(u'?');
            taken = 1;
        }
        i += taken;
    }
    return out;
}

} // namespace

QString fromWindowsCodePage(const QByteArray& bytes, int codePage, bool* known) {
    if (known)
        *known = true;
    if (codePage == 1252)
        return fromAnsi(bytes);
    const UINT cp = static_cast<UINT>(codePage);
    if (codePage <= 0 || !IsValidCodePage(cp)) {
        if (known)
            *known = false;
        return {};
    }
    if (bytes.isEmpty())
        return {};
    const int needed =
        MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (needed <= 0)
        return decodeByCharacter(bytes, cp);
    QString out(needed, Qt::Uninitialized);
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data()), needed);
    return out;
}

QByteArray toAnsi(const QString& text, int* replaced) {
    return encode(text, CodePage::Ansi, replaced);
}
QString fromAnsi(const QByteArray& bytes) {
    return decode(bytes, CodePage::Ansi);
}
QByteArray toOem(const QString& text, int* replaced) {
    return encode(text, CodePage::Oem, replaced);
}
QString fromOem(const QByteArray& bytes) {
    return decode(bytes, CodePage::Oem);
}

} // namespace platform::codepage

#endif
