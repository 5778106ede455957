#include "platform/spreadsheet/FastXmlScanner.h"

#include <algorithm>
#include <cstring>

namespace platform::sheet {

namespace {

// Character classes by table: the scanner asks them for every byte of the markup.
struct CharClasses {
    bool space[256] = {};
    bool name[256] = {};
    bool tagStop[256] = {}; // the bytes that end a run inside a tag: quotes, '<' and '>'
    constexpr CharClasses() {
        for (unsigned char c : {' ', '\t', '\n', '\r'})
            space[c] = true;
        for (int c = 0; c < 256; ++c)
            name[c] = !space[c] && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
        for (unsigned char c : {'"', '\'', '<', '>'})
            tagStop[c] = true;
    }
};
constexpr CharClasses kClasses;

bool isSpace(char c) {
    return kClasses.space[static_cast<unsigned char>(c)];
}

bool isNameChar(char c) {
    return kClasses.name[static_cast<unsigned char>(c)];
}

// Drops the namespace prefix, "x:row" becoming "row", without looking up which namespace it stands
// for.
std::string_view localPart(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

[[noreturn]] void fail(const std::string& what) {
    throw FastXmlError(what);
}

// Refuses a tag, comment or processing instruction from `at` to `after` that is too long.
void checkMarkupSize(size_t at, size_t after) {
    if (after - at > FastXmlScanner::kMaxMarkupBytes)
        fail("a tag, comment or processing instruction longer than " +
             std::to_string(FastXmlScanner::kMaxMarkupBytes / (1024 * 1024)) + " MB");
}

} // namespace

void FastXmlScanner::feed(const char* data, size_t size) {
    m_buffer.append(data, size);
    const size_t used = parse();
    // Erasing waits until parse has returned, because the views given to the handler point into
    // this buffer. A handler must copy what it keeps longer.
    m_buffer.erase(0, used);
}

void FastXmlScanner::finish() {
    for (char c : m_buffer)
        if (!isSpace(c))
            fail("data after the end or an unfinished tag");
    if (!m_seenRoot || !m_openStarts.empty())
        fail("document ends before its elements are closed");
}

// The end of a piece of the text [from, end) that can be handed over on its own: it splits no
// entity reference, no UTF-8 sequence and no CR LF pair.
size_t FastXmlScanner::safeTextEnd(size_t from, size_t end) const {
    const std::string& b = m_buffer;
    size_t cut = end;
    // A '&' without its ';' is held back only while the reference can still be valid. The limit of
    // 12 matches appendDecoded, which refuses anything longer.
    const size_t amp = b.rfind('&', end - 1);
    if (amp != std::string::npos && amp >= from && end - amp <= 12 && b.find(';', amp) >= end)
        cut = amp;
    // Walks back over continuation bytes to the lead byte and cuts before it. The last non-ASCII
    // character is held back even if complete, which saves working out its length.
    size_t lead = cut;
    while (lead > from && (static_cast<unsigned char>(b[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > from && static_cast<unsigned char>(b[lead - 1]) >= 0xC0)
        cut = lead - 1;
    // A CR sent off alone would be read as a line end, and an LF opening the next piece as a
    // second one.
    if (cut > from && b[cut - 1] == '\r')
        --cut;
    return cut;
}

size_t FastXmlScanner::parse() {
    size_t at = 0;
    const size_t n = m_buffer.size();
    if (!m_started) {
        // A byte-order mark may stand before the document (some exporters write one).
        static constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (n < bom.size() && bom.substr(0, n) == std::string_view(m_buffer))
            return 0;
        m_started = true;
        if (std::string_view(m_buffer).substr(0, bom.size()) == bom)
            at = bom.size();
    }
    // Only the item at the start of the buffer can have been scanned before.
    size_t scanned = m_scanned;
    m_scanned = 0;
    while (at < n) {
        if (m_buffer[at] != '<') {
            const size_t searchFrom = at + scanned;
            const size_t lt = m_buffer.find('<', searchFrom);
            const size_t textEnd = lt == std::string::npos ? n : lt;
            if (m_openStarts.empty()) {
                for (size_t i = searchFrom; i < textEnd; ++i)
                    if (!isSpace(m_buffer[i]))
                        fail("text outside the root element");
                if (lt == std::string::npos)
                    return n; // blanks between the markup outside the root are dropped
            } else if (lt == std::string::npos) {
                // The text may go on in the next chunk; a long one is handed over in pieces.
                if (n - at >= kTextPieceBytes) {
                    const size_t cut = safeTextEnd(at, n);
                    if (cut > at) {
                        m_handler.text(std::string_view(m_buffer.data() + at, cut - at));
                        at = cut;
                    }
                }
                m_scanned = n - at;
                return at;
            } else {
                m_handler.text(std::string_view(m_buffer.data() + at, lt - at));
            }
            at = lt;
            scanned = 0;
            continue;
        }
        const size_t next = parseTag(at, scanned);
        if (next == 0)
            return at; // incomplete markup: wait for more data
        at = next;
        scanned = 0;
    }
    return at;
}

size_t FastXmlScanner::parseTag(size_t at, size_t scanned) {
    const std::string& b = m_buffer;
    const size_t n = b.size();
    if (at + 1 >= n)
        return 0;
    const char kind = b[at + 1];
    if (kind == '?' || kind == '!')
        return parseNonElement(at, scanned);
    // The common tags are read in one pass: an end tag "</name>" and a start tag whose name,
    // attributes and end all lie in the buffer and follow the grammar. Everything else (a tag
    // cut by the chunk, blanks or other bytes in odd places) goes the general way below, which
    // finds the end first and gives the precise error.
    size_t end = 0;
    bool selfClosing = false;
    bool attributesRead = false;
    if (scanned == 0 && kind == '/') {
        size_t p = at + 2;
        while (p < n && isNameChar(b[p]))
            ++p;
        if (p < n && b[p] == '>' && p > at + 2)
            end = p;
    } else if (scanned == 0) {
        attributesRead = readStartTagAtOnce(at, end, selfClosing);
        if (!attributesRead)
            end = 0;
    }
    if (end == 0)
        end = findTagEnd(at, scanned);
    if (end == 0)
        return 0;
    checkMarkupSize(at, end + 1);
    if (kind == '/')
        endTag(at, end);
    else
        startTag(at, end, attributesRead, selfClosing);
    return end + 1;
}

size_t FastXmlScanner::parseNonElement(size_t at, size_t scanned) {
    const std::string& b = m_buffer;
    const size_t n = b.size();
    // Remembers how far the unfinished markup was scanned; refuses markup without a bound.
    const auto incomplete = [&] {
        checkMarkupSize(at, n);
        m_scanned = n - at;
        m_quote = 0;
        return size_t(0);
    };
    const auto complete = [&](size_t after) {
        checkMarkupSize(at, after);
        return after;
    };
    // Where to look for a terminator of `length` bytes after `minimum` bytes of the markup.
    const auto resumeAt = [&](size_t minimum, size_t length) {
        return at + std::max(minimum, scanned >= length ? scanned - (length - 1) : 0);
    };
    if (b[at + 1] == '?') {
        const size_t end = b.find("?>", resumeAt(2, 2));
        return end == std::string::npos ? incomplete() : complete(end + 2);
    }
    if (n - at < 9)
        return 0;
    if (b.compare(at, 4, "<!--") == 0) {
        const size_t end = b.find("-->", resumeAt(4, 3));
        return end == std::string::npos ? incomplete() : complete(end + 3);
    }
    if (b.compare(at, 9, "<![CDATA[") == 0) {
        const size_t end = b.find("]]>", resumeAt(9, 3));
        if (end == std::string::npos)
            return incomplete();
        complete(end + 3);
        if (m_openStarts.empty())
            fail("CDATA outside the root element");
        m_handler.cdata(std::string_view(b.data() + at + 9, end - at - 9));
        return end + 3;
    }
    fail("document type declarations are not accepted");
}

void FastXmlScanner::endTag(size_t at, size_t end) {
    const std::string& b = m_buffer;
    size_t p = at + 2;
    const size_t nameStart = p;
    while (p < end && isNameChar(b[p]))
        ++p;
    const std::string_view name(b.data() + nameStart, p - nameStart);
    while (p < end && isSpace(b[p]))
        ++p;
    if (p != end || name.empty())
        fail("malformed end tag");
    const size_t openStart = m_openStarts.empty() ? 0 : m_openStarts.back();
    if (m_openStarts.empty() || std::string_view(m_openNames).substr(openStart) != name)
        fail("end tag </" + std::string(name) + "> does not match its start tag");
    m_openNames.resize(openStart);
    m_openStarts.pop_back();
    if (m_openStarts.empty())
        m_rootClosed = true;
    m_handler.endElement(localPart(name));
}

void FastXmlScanner::startTag(size_t at, size_t end, bool attributesRead, bool selfClosing) {
    const std::string& b = m_buffer;
    size_t p = at + 1;
    const size_t nameStart = p;
    while (p < end && isNameChar(b[p]))
        ++p;
    const std::string_view name(b.data() + nameStart, p - nameStart);
    if (name.empty())
        fail("element without a name");
    if (m_rootClosed)
        fail("a second root element");
    if (!attributesRead)
        selfClosing = readAttributes(p, end);
    m_seenRoot = true;
    const std::string_view local = localPart(name);
    if (selfClosing) {
        m_handler.startElement(local, m_attributes);
        if (m_openStarts.empty())
            m_rootClosed = true;
        m_handler.endElement(local);
    } else {
        if (m_openStarts.size() >= kMaxDepth)
            fail("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
        m_openStarts.push_back(m_openNames.size());
        m_openNames.append(name);
        m_handler.startElement(local, m_attributes);
    }
}

bool FastXmlScanner::readAttributes(size_t p, size_t end) {
    const std::string& b = m_buffer;
    m_attributes.clear();
    for (;;) {
        while (p < end && isSpace(b[p]))
            ++p;
        if (p >= end)
            return false;
        if (b[p] == '/') {
            if (p + 1 != end)
                fail("'/' inside a start tag");
            return true;
        }
        const size_t attrStart = p;
        while (p < end && isNameChar(b[p]))
            ++p;
        const std::string_view attrName(b.data() + attrStart, p - attrStart);
        while (p < end && isSpace(b[p]))
            ++p;
        if (attrName.empty() || p >= end || b[p] != '=')
            fail("attribute without a value");
        ++p;
        while (p < end && isSpace(b[p]))
            ++p;
        if (p >= end || (b[p] != '"' && b[p] != '\''))
            fail("attribute value without quotes");
        const char q = b[p++];
        const size_t valueStart = p;
        const void* close = std::memchr(b.data() + p, q, end - p);
        if (!close)
            fail("unterminated attribute value");
        p = size_t(static_cast<const char*>(close) - b.data());
        m_attributes.push_back(
            {localPart(attrName), std::string_view(b.data() + valueStart, p - valueStart)});
        ++p;
    }
}

// The end of the tag at `at` (the position of its '>'), minding quoted attribute values that
// may hold '>': a quoted value is skipped to its closing quote, the rest up to the next quote,
// '<' or '>'. 0 when the tag goes on past the buffer (how far it was scanned is kept).
size_t FastXmlScanner::findTagEnd(size_t at, size_t scanned) {
    const std::string& b = m_buffer;
    const size_t n = b.size();
    size_t end = scanned > 0 ? at + scanned : at + 1;
    char quote = scanned > 0 ? m_quote : 0;
    while (end < n) {
        if (quote) {
            const void* close = std::memchr(b.data() + end, quote, n - end);
            if (!close) {
                end = n;
                break;
            }
            end = size_t(static_cast<const char*>(close) - b.data()) + 1;
            quote = 0;
            continue;
        }
        while (end < n && !kClasses.tagStop[static_cast<unsigned char>(b[end])])
            ++end;
        if (end >= n)
            break;
        const char c = b[end];
        if (c == '>')
            return end;
        if (c == '<')
            fail("'<' inside a tag");
        quote = c;
        ++end;
    }
    if (n - at > kMaxMarkupBytes)
        fail("a tag, comment or processing instruction longer than " +
             std::to_string(kMaxMarkupBytes / (1024 * 1024)) + " MB");
    m_scanned = n - at;
    m_quote = quote;
    return 0;
}

// A start tag read name, attributes and end in one pass, filling m_attributes. False when the
// tag is not complete in the buffer or strays from the plain grammar in any way; the caller
// then reads it the general way (the same result for every tag this accepts).
bool FastXmlScanner::readStartTagAtOnce(size_t at, size_t& end, bool& selfClosing) {
    const std::string& b = m_buffer;
    const size_t n = b.size();
    size_t p = at + 1;
    while (p < n && isNameChar(b[p]))
        ++p;
    if (p == at + 1)
        return false;
    m_attributes.clear();
    for (;;) {
        while (p < n && isSpace(b[p]))
            ++p;
        if (p >= n)
            return false;
        if (b[p] == '>') {
            end = p;
            selfClosing = false;
            return true;
        }
        if (b[p] == '/') {
            if (p + 1 < n && b[p + 1] == '>') {
                end = p + 1;
                selfClosing = true;
                return true;
            }
            return false;
        }
        const size_t attrStart = p;
        while (p < n && isNameChar(b[p]))
            ++p;
        const size_t attrEnd = p;
        while (p < n && isSpace(b[p]))
            ++p;
        if (attrEnd == attrStart || p >= n || b[p] != '=')
            return false;
        ++p;
        while (p < n && isSpace(b[p]))
            ++p;
        if (p >= n || (b[p] != '"' && b[p] != '\''))
            return false;
        const char q = b[p++];
        const void* close = std::memchr(b.data() + p, q, n - p);
        if (!close)
            return false;
        const size_t valueEnd = size_t(static_cast<const char*>(close) - b.data());
        m_attributes.push_back({localPart(std::string_view(b.data() + attrStart, attrEnd - attrStart)),
                                std::string_view(b.data() + p, valueEnd - p)});
        p = valueEnd + 1;
    }
}

// An absent attribute and one with an empty value both give an empty view.
std::string_view FastXmlScanner::find(const Attributes& attributes, std::string_view localName) {
    for (const Attribute& a : attributes)
        if (a.name == localName)
            return a.raw;
    return {};
}

namespace {

// Appends well-formed UTF-8 without a CR straight into `out`, in one pass and without a
// temporary string. Returns false (and leaves `out` as it was) for anything else: a CR, a
// malformed or overlong sequence, a surrogate, a noncharacter or a byte-order mark go the
// general way, so the result is always that of QString::fromUtf8.
template <class Text> bool appendPlainUtf8(Text& out, std::string_view utf8) {
    const size_t old = size_t(out.size());
    out.resize(qsizetype(old + utf8.size()));
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* dst = begin + old;
    const auto* src = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = src + utf8.size();
    const auto continuation = [&](int k) { return (src[k] & 0xC0) == 0x80; };
    while (src < end) {
        const unsigned char c = *src;
        if (c < 0x80) {
            if (c == '\r')
                break;
            *dst++ = c;
            ++src;
            continue;
        }
        char32_t code;
        int length;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            break;
        }
        if (end - src < length)
            break;
        bool ok = true;
        for (int k = 1; k < length && ok; ++k) {
            ok = continuation(k);
            code = (code << 6) | (src[k] & 0x3F);
        }
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (!ok || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE || code == 0xFEFF)
            break;
        if (code >= 0x10000) {
            *dst++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *dst++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            *dst++ = char16_t(code);
        }
        src += length;
    }
    if (src != end) {
        out.resize(qsizetype(old));
        return false;
    }
    if (size_t(dst - begin) != old + utf8.size())
        out.resize(qsizetype(dst - begin));
    return true;
}

} // namespace

namespace {

void appendUnits(QString& out, const QString& units) {
    out += units;
}

void appendUnits(std::u16string& out, const QString& units) {
    out.append(reinterpret_cast<const char16_t*>(units.utf16()), size_t(units.size()));
}

template <class Text> void appendUtf8To(Text& out, std::string_view utf8) {
    if (appendPlainUtf8(out, utf8))
        return;
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        } else if (c == '\r') {
            // XML line ends: CR LF and a lone CR are read as LF.
            std::string normalised;
            normalised.reserve(utf8.size());
            for (size_t i = 0; i < utf8.size(); ++i) {
                if (utf8[i] != '\r') {
                    normalised += utf8[i];
                    continue;
                }
                normalised += '\n';
                if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                    ++i;
            }
            appendUtf8To(out, normalised);
            return;
        }
    }
    if (!ascii) {
        appendUnits(out, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        return;
    }
    const qsizetype old = qsizetype(out.size());
    out.resize(old + qsizetype(utf8.size()));
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + old;
    for (char c : utf8)
        *dst++ = char16_t(c);
}

template <class Text> void appendDecodedTo(Text& out, std::string_view raw) {
    size_t at = 0;
    while (at < raw.size()) {
        const size_t amp = raw.find('&', at);
        const size_t plainEnd = amp == std::string_view::npos ? raw.size() : amp;
        if (plainEnd > at)
            appendUtf8To(out, raw.substr(at, plainEnd - at));
        if (amp == std::string_view::npos)
            return;
        const size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12)
            fail("malformed entity reference");
        const std::string_view entity = raw.substr(amp + 1, semi - amp - 1);
        if (entity == "lt")
            out += u'<';
        else if (entity == "gt")
            out += u'>';
        else if (entity == "amp")
            out += u'&';
        else if (entity == "quot")
            out += u'"';
        else if (entity == "apos")
            out += u'\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            char32_t code = 0;
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty())
                fail("malformed character reference");
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    fail("malformed character reference");
                code = code * (hex ? 16 : 10) + char32_t(d);
                if (code > 0x10FFFF)
                    fail("character reference out of range");
            }
            appendUnits(out, QString::fromUcs4(&code, 1));
        } else {
            fail("unknown entity &" + std::string(entity) + ";");
        }
        at = semi + 1;
    }
}

} // namespace

void FastXmlScanner::appendUtf8(QString& out, std::string_view utf8) {
    appendUtf8To(out, utf8);
}

void FastXmlScanner::appendUtf8(std::u16string& out, std::string_view utf8) {
    appendUtf8To(out, utf8);
}

void FastXmlScanner::appendDecoded(QString& out, std::string_view raw) {
    appendDecodedTo(out, raw);
}

void FastXmlScanner::appendDecoded(std::u16string& out, std::string_view raw) {
    appendDecodedTo(out, raw);
}

} // namespace platform::sheet
