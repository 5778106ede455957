#include "platform/wordprocessor/FieldCode.h"

namespace platform::word {

QString CodeToken::plain() const {
    return plainText(text);
}

QString plainText(const CodeText& text) {
    QString out;
    out.reserve(qsizetype(text.size()));
    for (const CodeChar& c : text)
        if (!c.anchor)
            out += c.ch;
    return out;
}

CodeText codeText(const QString& text, int style) {
    CodeText out;
    out.reserve(size_t(text.size()));
    for (const QChar c : text)
        out.push_back(CodeChar{c, false, style, false});
    return out;
}

const CodeSwitch* FieldCode::findSwitch(QChar key) const {
    for (const CodeSwitch& s : switches)
        if (s.key.toLower() == key.toLower())
            return &s;
    return nullptr;
}

bool isQuoteMark(QChar c) {
    switch (c.unicode()) {
    case u'"':
    case u'\u201C': // “
    case u'\u201D': // ”
    case u'\u201E': // „
    case u'\u201F': // ‟
        return true;
    default:
        return false;
    }
}

namespace {

bool isSpace(const CodeChar& c) {
    return !c.literal && (c.ch.isSpace() || c.ch == QChar(0xA0));
}

bool isSyntax(const CodeChar& c, char what) {
    return !c.literal && c.ch == QLatin1Char(what);
}

bool isQuote(const CodeChar& c) {
    return !c.literal && isQuoteMark(c.ch);
}

// Switches that take an argument; the others (\m \v \d \h ...) stand alone.
bool takesArgument(QChar key) {
    switch (key.toLower().unicode()) {
    case '*':
    case '@':
    case '#':
    case 'b':
    case 'f':
        return true;
    default:
        return false;
    }
}

// Reads one word starting at `pos`: a quoted text or a run of non-space characters.
CodeToken readToken(const CodeText& code, size_t& pos) {
    CodeToken token;
    if (isQuote(code[pos])) {
        token.quoted = true;
        ++pos;
        while (pos < code.size() && !isQuote(code[pos])) {
            if (isSyntax(code[pos], '\\') && pos + 1 < code.size() &&
                (isQuote(code[pos + 1]) || isSyntax(code[pos + 1], '\\'))) {
                ++pos;
            }
            token.text.push_back(code[pos]);
            ++pos;
        }
        if (pos < code.size())
            ++pos; // closing quote
        return token;
    }
    while (pos < code.size() && !isSpace(code[pos]) && !isQuote(code[pos])) {
        token.text.push_back(code[pos]);
        ++pos;
    }
    return token;
}

void skipSpaces(const CodeText& code, size_t& pos) {
    while (pos < code.size() && isSpace(code[pos]))
        ++pos;
}

} // namespace

FieldCode parseFieldCode(const CodeText& code) {
    FieldCode field;
    size_t pos = 0;
    skipSpaces(code, pos);
    bool first = true;
    if (pos < code.size() && isSyntax(code[pos], '=')) {
        field.type = QStringLiteral("=");
        first = false;
        ++pos;
        skipSpaces(code, pos);
    }
    while (pos < code.size()) {
        if (isSyntax(code[pos], '\\') && pos + 1 < code.size() && !code[pos + 1].literal) {
            CodeSwitch sw;
            sw.key = code[pos + 1].ch;
            pos += 2;
            skipSpaces(code, pos);
            if (takesArgument(sw.key) && pos < code.size() && !isSyntax(code[pos], '\\')) {
                sw.argument = readToken(code, pos);
                sw.hasArgument = true;
            }
            field.switches.push_back(std::move(sw));
        } else {
            CodeToken token = readToken(code, pos);
            if (first && !token.quoted) {
                field.type = token.plain().toUpper();
            } else {
                field.words.push_back(std::move(token));
            }
        }
        first = false;
        skipSpaces(code, pos);
    }
    return field;
}

} // namespace platform::word
