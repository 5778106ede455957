#pragma once

#include <QString>
#include <vector>

namespace platform::word {

// One character of a field's instruction. `literal` characters come from the results of nested
// fields: they never act as quotes, switches or separators. `style` names the run whose
// formatting the character carries (-1: none known). An anchor is an empty literal that a
// nested field leaves when its result is empty, so that it still counts as an operand.
struct CodeChar {
    QChar ch;
    bool literal = false;
    int style = -1;
    bool anchor = false;
};
using CodeText = std::vector<CodeChar>;

// A word of an instruction: quoted ("...") or bare, with its characters (quotes removed,
// escapes \" and \\ resolved inside quotes).
struct CodeToken {
    CodeText text;
    bool quoted = false;
    QString plain() const;
};

// A switch such as \* Upper, \@ "dd.MM.yyyy", \b "Text ". `key` is the character after the
// backslash; `argument` is empty for switches without one (\m, \v, \d ...).
struct CodeSwitch {
    QChar key;
    CodeToken argument;
    bool hasArgument = false;
};

// An instruction split into its type (upper case, "MERGEFIELD"), its positional words and
// its switches, in order.
struct FieldCode {
    QString type;
    std::vector<CodeToken> words;
    std::vector<CodeSwitch> switches;

    const CodeSwitch* findSwitch(QChar key) const;
};

// Splits an instruction into type, words and switches. A formula ("= 4 + 1", also written
// "=4+1") has the type "=" and its expression as words.
FieldCode parseFieldCode(const CodeText& code);

// Word reads typographic double quotes as quote marks in field instructions, as its AutoFormat
// types them when a template is written by hand: “W”, ”W”, „W“ as well as "W".
bool isQuoteMark(QChar c);

// Convenience for instructions without nested fields.
CodeText codeText(const QString& text, int style = -1);
QString plainText(const CodeText& text);

} // namespace platform::word
