#include "platform/codepage/Codepage.h"
#include "platform/codepage/Ascii.h"

#include <QStringDecoder>

#include "platform/core/Error.h"

#ifndef _WIN32
#include <QList>
#include <QtEndian>
#include <cerrno>
#include <iconv.h>
#endif

namespace platform::codepage {

// The conversions through iconv; Windows converts with its own code pages (CodepageWindows.cpp).
#ifndef _WIN32

namespace {

// iconv works on UTF-32 in host byte order, so a QString's code points can be handed over
// as they come from toUcs4().
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf32 = "UTF-32LE";
#else
constexpr const char* kUtf32 = "UTF-32BE";
#endif

enum class CodePage { Ansi, Oem };

const char* iconvName(CodePage cp) {
    return cp == CodePage::Ansi ? "CP1252" : "CP850";
}

// Bytes without a character in Windows-1252; Windows maps them to the C1 control of the
// same number.
bool isUndefinedInAnsi(unsigned value) {
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// One open descriptor per direction and code page and thread: iconv descriptors keep state
// and must not be shared between threads, and opening one per call would cost more than
// converting a typical line.
class Converters {
public:
    ~Converters() {
        for (iconv_t& cd : m_cd) {
            if (cd != invalid())
                iconv_close(cd);
        }
    }

    iconv_t get(CodePage cp, bool encode) {
        iconv_t& cd = m_cd[(cp == CodePage::Ansi ? 0 : 2) + (encode ? 0 : 1)];
        if (cd == invalid()) {
            cd = encode ? iconv_open(iconvName(cp), kUtf32) : iconv_open(kUtf32, iconvName(cp));
            if (cd == invalid()) {
                throw Error(QStringLiteral("Der Zeichensatz %1 steht nicht zur Verfügung.")
                                .arg(QLatin1StringView(iconvName(cp))),
                            QStringLiteral("iconv_open: ") + systemErrorText(errno));
            }
        }
        // Back to the initial shift state before every conversion.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_cd[4] = {invalid(), invalid(), invalid(), invalid()};
};

iconv_t converter(CodePage cp, bool encode) {
    thread_local Converters converters;
    return converters.get(cp, encode);
}

using ascii::isAscii;

QByteArray encode(const QString& text, CodePage cp, int* replaced) {
    int count = 0;
    QByteArray out;
    if (isAscii(text)) {
        out = text.toLatin1();
    } else {
        const QList<uint> ucs4 = text.toUcs4();
        // Both code pages are single-byte: one output byte per code point.
        out.resize(ucs4.size());
        char* outPtr = out.data();
        iconv_t cd = converter(cp, true);
        auto* inPtr = reinterpret_cast<char*>(const_cast<uint*>(ucs4.constData()));
        size_t inLeft = ucs4.size() * sizeof(uint);
        size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
                break;
            if (errno != EILSEQ || outLeft == 0 || inLeft < sizeof(uint))
                break; // cannot happen with whole UTF-32 input and a single-byte target
            const uint value = *reinterpret_cast<const uint*>(inPtr);
            if (cp == CodePage::Ansi && isUndefinedInAnsi(value)) {
                *outPtr = static_cast<char>(value);
            } else {
                *outPtr = '?';
                ++count;
            }
            ++outPtr;
            --outLeft;
            inPtr += sizeof(uint);
            inLeft -= sizeof(uint);
        }
        out.truncate(outPtr - out.data());
    }
    if (replaced)
        *replaced = count;
    return out;
}

QString decode(const QByteArray& bytes, CodePage cp) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QList<uint> ucs4(bytes.size());
    auto* outPtr = reinterpret_cast<char*>(ucs4.data());
    size_t outLeft = ucs4.size() * sizeof(uint);
    auto* inPtr = const_cast<char*>(bytes.constData());
    size_t inLeft = bytes.size();
    iconv_t cd = converter(cp, false);
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ || outLeft < sizeof(uint))
            break;
        const unsigned value = static_cast<unsigned char>(*inPtr);
        const uint decoded = (cp == CodePage::Ansi && isUndefinedInAnsi(value)) ? value : uint('?');
        *reinterpret_cast<uint*>(outPtr) = decoded;
        outPtr += sizeof(uint);
        outLeft -= sizeof(uint);
        ++inPtr;
        --inLeft;
    }
    const auto written = (outPtr - reinterpret_cast<char*>(ucs4.data())) / qsizetype(sizeof(uint));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), written);
}

} // namespace

QString fromWindowsCodePage(const QByteArray& bytes, int codePage, bool* known) {
    if (known)
        *known = true;
    if (codePage == 1252)
        return fromAnsi(bytes);
    const QByteArray name = codePage == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open(kUtf32, name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (known)
            *known = false;
        return {};
    }
    QList<uint> ucs4(bytes.size());
    auto* outPtr = reinterpret_cast<char*>(ucs4.data());
    size_t outLeft = ucs4.size() * sizeof(uint);
    auto* inPtr = const_cast<char*>(bytes.constData());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < sizeof(uint))
            break;
        *reinterpret_cast<uint*>(outPtr) = uint('?'); // a byte the code page leaves undefined
        outPtr += sizeof(uint);
        outLeft -= sizeof(uint);
        ++inPtr;
        --inLeft;
    }
    iconv_close(cd);
    const auto written = (outPtr - reinterpret_cast<char*>(ucs4.data())) / qsizetype(sizeof(uint));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), written);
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
#endif

bool isValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead < 0x80)
            continue;
        int trail;
        uint cp;
        uint minimum;
        if ((lead & 0xE0) == 0xC0) {
            trail = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            trail = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            trail = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false; // stray continuation byte or a lead byte no longer allowed
        }
        if (end - p < trail)
            return false;
        for (int i = 0; i < trail; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

bool hasUtf8Bom(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF");
}

QString decodeText(const QByteArray& bytes) {
    if (hasUtf8Bom(bytes))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return fromAnsi(bytes);
}

} // namespace platform::codepage
