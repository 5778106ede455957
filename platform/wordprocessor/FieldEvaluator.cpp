#include "platform/wordprocessor/FieldEvaluator.h"

#include "platform/wordprocessor/FieldFormat.h"
#include "platform/wordprocessor/FieldFormula.h"

#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace platform::word::docx {

namespace {

// The operands and the operator of a condition. A word processor reads the operator also where
// it touches an operand ({ MERGEFIELD G }= "W", A<>B); inside a word only characters typed in the
// instruction split it, never those a nested field's result brought in.
struct ConditionParts {
    QString left, op, right;
    size_t next = 0; // the word after the condition
    bool valid = false;
};

ConditionParts splitCondition(const std::vector<CodeToken>& words) {
    struct Piece {
        QString text;
        bool op;
    };
    std::vector<Piece> pieces;
    ConditionParts out;
    for (size_t w = 0; w < words.size() && pieces.size() < 3; ++w) {
        out.next = w + 1;
        const CodeToken& word = words[w];
        if (word.quoted) {
            pieces.push_back(Piece{word.plain(), false});
            continue;
        }
        // A word that is an operator as a whole is one, wherever its characters come from.
        if (isComparisonOperator(word.plain())) {
            pieces.push_back(Piece{word.plain(), true});
            continue;
        }
        const CodeText& text = word.text;
        CodeText operand;
        const auto flush = [&] {
            if (!operand.empty())
                pieces.push_back(Piece{plainText(operand), false});
            operand.clear();
        };
        for (size_t i = 0; i < text.size(); ++i) {
            const CodeChar& c = text[i];
            const char16_t ch = c.ch.unicode();
            if (c.literal || (ch != u'=' && ch != u'<' && ch != u'>')) {
                operand.push_back(c);
                continue;
            }
            flush();
            QString op(c.ch);
            if (i + 1 < text.size() && !text[i + 1].literal) {
                const char16_t after = text[i + 1].ch.unicode();
                if ((ch == u'<' && (after == u'>' || after == u'=')) || (ch == u'>' && after == u'=')) {
                    op += text[i + 1].ch;
                    ++i;
                }
            }
            pieces.push_back(Piece{op, true});
        }
        flush();
    }
    if (pieces.size() != 3 || pieces[0].op || !pieces[1].op || pieces[2].op)
        return out;
    out.left = pieces[0].text;
    out.op = pieces[1].text;
    out.right = pieces[2].text;
    out.valid = true;
    return out;
}

// The field types of a word processor: a bookmark's name alone is a REF only when it is none of
// them ({ PAGE } stays the page number whatever a SET calls "Page").
constexpr const char* kFieldKeywords[] = {"ADDRESSBLOCK",
                                          "ADVANCE",
                                          "ASK",
                                          "AUTHOR",
                                          "AUTONUM",
                                          "AUTONUMLGL",
                                          "AUTONUMOUT",
                                          "AUTOTEXT",
                                          "AUTOTEXTLIST",
                                          "BARCODE",
                                          "BIBLIOGRAPHY",
                                          "BIDIOUTLINE",
                                          "CITATION",
                                          "COMMENTS",
                                          "COMPARE",
                                          "CREATEDATE",
                                          "DATABASE",
                                          "DATE",
                                          "DOCPROPERTY",
                                          "DOCVARIABLE",
                                          "EDITTIME",
                                          "EQ",
                                          "FILENAME",
                                          "FILESIZE",
                                          "FILLIN",
                                          "FORMCHECKBOX",
                                          "FORMDROPDOWN",
                                          "FORMTEXT",
                                          "GOTOBUTTON",
                                          "GREETINGLINE",
                                          "HYPERLINK",
                                          "INCLUDEPICTURE",
                                          "INCLUDETEXT",
                                          "INDEX",
                                          "INFO",
                                          "KEYWORDS",
                                          "LASTSAVEDBY",
                                          "LINK",
                                          "LISTNUM",
                                          "MACROBUTTON",
                                          "MERGEBARCODE",
                                          "NOTEREF",
                                          "NUMCHARS",
                                          "NUMPAGES",
                                          "NUMWORDS",
                                          "PAGE",
                                          "PAGEREF",
                                          "PRINT",
                                          "PRINTDATE",
                                          "PRIVATE",
                                          "QUOTE",
                                          "RD",
                                          "REF",
                                          "REVNUM",
                                          "SAVEDATE",
                                          "SECTION",
                                          "SECTIONPAGES",
                                          "SEQ",
                                          "SET",
                                          "STYLEREF",
                                          "SUBJECT",
                                          "SYMBOL",
                                          "TA",
                                          "TC",
                                          "TEMPLATE",
                                          "TIME",
                                          "TITLE",
                                          "TOA",
                                          "TOC",
                                          "USERADDRESS",
                                          "USERINITIALS",
                                          "USERNAME",
                                          "XE"};

bool isFieldKeyword(const QString& type) {
    static const QSet<QString> keywords = [] {
        QSet<QString> set;
        for (const char* name : kFieldKeywords)
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return keywords.contains(type);
}

// The expression of a formula: what follows the "=" up to the first switch.
QString formulaExpression(const CodeText& code) {
    QString out;
    bool started = false;
    for (const CodeChar& c : code) {
        if (!started) {
            started = !c.literal && c.ch == QLatin1Char('=');
            continue;
        }
        if (!c.literal && c.ch == QLatin1Char('\\'))
            break;
        if (!c.anchor)
            out += c.ch;
    }
    return out;
}

} // namespace

const CodeCache::Entry& CodeCache::parse(const CodeText& code, Entry& scratch) {
    // The characters, then where their style or kind changes (a run of one style is one entry).
    const size_t size = code.size();
    m_key.resize(size + 2);
    char16_t* out = m_key.data();
    *out++ = char16_t(size & 0xFFFFu);
    *out++ = char16_t(size >> 16);
    for (const CodeChar& c : code)
        *out++ = c.ch.unicode();
    int style = -1;
    int kind = 0;
    for (size_t i = 0; i < size; ++i) {
        const CodeChar& c = code[i];
        const int cKind = (c.literal ? 1 : 0) | (c.anchor ? 2 : 0);
        if (c.style == style && cKind == kind)
            continue;
        style = c.style;
        kind = cKind;
        const char16_t change[] = {char16_t(i & 0xFFFFu), char16_t(i >> 16), char16_t(kind),
                                   char16_t(uint32_t(style) & 0xFFFFu), char16_t(uint32_t(style) >> 16)};
        m_key.append(change, 5);
    }
    if (const auto found = m_entries.find(m_key); found != m_entries.end())
        return found->second;
    Entry& entry = m_entries.size() < kMaxEntries ? m_entries[m_key] : scratch;
    entry.code = parseFieldCode(code);
    entry.ours = mergeFieldTypes().contains(entry.code.type);
    return entry;
}

int CodeCache::column(const QString& name, const MergeTable& data) {
    const auto found = m_columns.constFind(name);
    if (found != m_columns.constEnd())
        return *found;
    const int index = data.columnIndex(name);
    m_columns.insert(name, index);
    return index;
}

FieldEvaluator::FieldEvaluator(const Names& names, const MergeTable& data, RecordState& state,
                               const QLocale& locale, CodeCache& cache)
    : n(names), m_data(data), m_state(state), m_locale(locale), m_cache(cache) {}

void FieldEvaluator::evaluate(std::vector<FieldTree>& trees) {
    // Per paragraph that top-level fields lie in: whether one was a merge field that came out
    // empty, and whether anything else rules the paragraph out as a blank line.
    struct Line {
        pugi::xml_node paragraph;
        bool emptyMergeField = false;
        bool other = false;
    };
    std::vector<Line> lines;
    std::unordered_map<const void*, size_t> lineIndex;
    const auto lineAt = [&](pugi::xml_node paragraph) -> Line& {
        const auto [it, added] = lineIndex.emplace(paragraph.internal_object(), lines.size());
        if (added)
            lines.push_back(Line{paragraph});
        return lines[it->second];
    };
    for (FieldTree& tree : trees)
        for (auto& field : tree.top) {
            const pugi::xml_node line = lineOf(*field);
            if (!line) {
                // A field across paragraphs: neither end is a blank line of merge fields.
                for (pugi::xml_node node : {field->begin, field->end})
                    if (node && is(node.parent(), n.p))
                        lineAt(node.parent()).other = true;
            }
            evaluateField(*field);
            if (line) {
                Line& state = lineAt(line);
                (m_emptyMergeField ? state.emptyMergeField : state.other) = true;
            }
        }
    if (m_keepBlankLines)
        return;
    for (const Line& line : lines)
        if (line.emptyMergeField && !line.other && isBlankLine(line.paragraph))
            line.paragraph.parent().remove_child(line.paragraph);
}

pugi::xml_node FieldEvaluator::lineOf(const Field& field) const {
    const pugi::xml_node paragraph = field.begin.parent();
    if (!is(paragraph, n.p))
        return {};
    if (!field.simple && (!field.end || field.end.parent() != paragraph))
        return {};
    return paragraph;
}

bool FieldEvaluator::isBlankLine(const pugi::xml_node& paragraph) const {
    for (pugi::xml_node child = paragraph.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (is(child, n.pPr)) {
            if (child.child(n.sectPr.c_str()))
                return false;
        } else if (is(child, n.run)) {
            for (pugi::xml_node c = child.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element && !is(c, n.rPr) && !(is(c, n.t) && !*c.text().get()))
                    return false;
        } else if (!is(child, n.proofErr)) {
            return false; // bookmarks, hyperlinks, tracked changes, ...: kept as they are
        }
    }
    // A table cell, text box or note keeps at least one paragraph.
    for (pugi::xml_node sibling = paragraph.parent().first_child(); sibling;
         sibling = sibling.next_sibling()) {
        if (sibling == paragraph || sibling.type() != pugi::node_element)
            continue;
        const std::string_view name = sibling.name();
        if (name.size() < 2 || name.substr(name.size() - 2) != "Pr")
            return true;
    }
    return false;
}

void FieldEvaluator::evaluateField(Field& field) {
    for (Field::Child& child : field.children)
        if (!child.inResult)
            evaluateField(*child.field);
    Instruction instruction = readInstruction(field, n);
    CodeCache::Entry scratch;
    const CodeCache::Entry& parsed = m_cache.parse(instruction.code, scratch);
    if (!parsed.ours) {
        if (!computeKnownField(field, parsed.code, instruction))
            keepField(field);
        m_emptyMergeField = false;
        return;
    }
    std::vector<ResultPiece> pieces = compute(field, parsed.code, instruction);
    bool empty = parsed.code.type == QLatin1String("MERGEFIELD");
    for (const ResultPiece& piece : pieces)
        empty = empty && piece.text.isEmpty();
    replaceField(field, pieces);
    m_emptyMergeField = empty;
}

void FieldEvaluator::replaceField(Field& field, const std::vector<ResultPiece>& pieces) {
    const pugi::xml_node before = field.begin;
    insertResult(pieces, before, n);
    if (field.simple)
        before.parent().remove_child(before);
    else
        removeRange(field.begin, field.end ? field.end : field.begin, n);
    field.replaced = true;
}

bool FieldEvaluator::computeKnownField(Field& field, const FieldCode& code, const Instruction& instruction) {
    if (code.type == QLatin1String("SET")) {
        // SET stays a field (its instruction now holds the record's value); what it sets is
        // known from here on.
        if (!code.words.empty())
            m_bookmarks.insert(code.words[0].plain().toLower(),
                               code.words.size() > 1 ? code.words[1].plain() : QString());
        return false;
    }
    const CodeSwitch* star = code.findSwitch(QLatin1Char('*'));
    const bool charFormat =
        star && star->argument.plain().compare(QLatin1String("CHARFORMAT"), Qt::CaseInsensitive) == 0;
    const CodeSwitch* picture = code.findSwitch(QLatin1Char('#'));
    QString text;
    if (code.type == QLatin1String("=")) {
        // Only when every nested field gave way to its value: { = { PAGE } - ... } stays a field.
        for (const Field::Child& child : field.children)
            if (!child.inResult && !child.field->replaced)
                return false;
        const FormulaResult result = evaluateFormula(formulaExpression(instruction.code), m_locale,
                                                     [this](const QString& name) -> std::optional<double> {
                                                         const auto found =
                                                             m_bookmarks.constFind(name.toLower());
                                                         if (found == m_bookmarks.constEnd())
                                                             return std::nullopt;
                                                         return numberValue(QVariant(*found), m_locale);
                                                     });
        if (result.kind == FormulaResult::Unknown) {
            // A name the record's data brought in is no bookmark of the text: the word processor
            // shows an error there, never the template's old result.
            bool fromData = false;
            for (const CodeChar& c : instruction.code)
                fromData = fromData || (c.literal && c.ch.isLetter());
            if (!fromData)
                return false;
            text = formulaErrorText(FormulaResult::SyntaxError);
        } else if (result.kind != FormulaResult::Value) {
            text = formulaErrorText(result.kind);
        } else if (picture && picture->hasArgument) {
            text = formatNumberPicture(result.value, picture->argument.plain(), m_locale);
        } else {
            text = valueText(QVariant(result.value), m_locale);
        }
    } else {
        // REF Name, or the bookmark's name alone.
        const bool ref = code.type == QLatin1String("REF");
        if ((ref && code.words.empty()) || (!ref && isFieldKeyword(code.type)))
            return false;
        const QString name = ref ? code.words[0].plain() : code.type;
        const auto found = m_bookmarks.constFind(name.toLower());
        if (found == m_bookmarks.constEnd())
            return false;
        text = *found;
        if (picture && picture->hasArgument)
            if (const auto number = numberValue(QVariant(text), m_locale))
                text = formatNumberPicture(*number, picture->argument.plain(), m_locale);
    }
    for (const CodeSwitch& s : code.switches)
        if (s.key == QLatin1Char('*'))
            text = applyTextFormat(text, s.argument.plain(), m_locale);
    replaceField(field, {ResultPiece{text, resultFormatRun(field, n, charFormat)}});
    return true;
}

void FieldEvaluator::keepField(Field& field) {
    if (!field.simple) {
        const pugi::xml_node stop = field.separate ? field.separate : field.end;
        int depth = 0;
        std::vector<pugi::xml_node> texts;
        for (pugi::xml_node node = nextNode(field.begin, field.begin.root(), false); node && node != stop;
             node = nextNode(node, field.begin.root())) {
            if (is(node, n.fldChar)) {
                const std::string kind = node.attribute(n.fldCharType.c_str()).value();
                depth += kind == "begin" ? 1 : (kind == "end" ? -1 : 0);
            } else if (depth == 0 && is(node, n.t)) {
                texts.push_back(node);
            }
        }
        for (pugi::xml_node t : texts)
            t.set_name(n.instrText.c_str());
    }
    for (Field::Child& child : field.children)
        if (child.inResult)
            evaluateField(*child.field);
}

QVariant FieldEvaluator::columnValue(const QString& name) const {
    const int column = m_cache.column(name, m_data);
    if (column < 0)
        throw missingColumn(name, m_data);
    return m_data.value(m_state.record, column);
}

Error FieldEvaluator::missingColumn(const QString& name, const MergeTable& data) {
    return Error(
        QStringLiteral("Das Seriendruckfeld „%1“ gibt es in der Datenquelle nicht. Vorhandene Spalten: %2")
            .arg(name, data.headings.join(QStringLiteral(", "))),
        QStringLiteral("MERGEFIELD %1 missing").arg(name));
}

bool FieldEvaluator::condition(const FieldCode& code, const QString& type, const Instruction& instruction,
                               size_t& next) const {
    const ConditionParts parts = splitCondition(code.words);
    if (!parts.valid || !isComparisonOperator(parts.op))
        throw Error(
            QStringLiteral("Das Feld „%1“ der Vorlage hat keinen gültigen Vergleich (erwartet: Ausdruck "
                           "Operator Ausdruck, z. B. { MERGEFIELD Geschlecht } = \"W\"; Operatoren: "
                           "= <> < <= > >=).")
                .arg(plainText(instruction.code).simplified()),
            QStringLiteral("%1 without comparison").arg(type));
    next = parts.next;
    return compareOperands(parts.left, parts.op, parts.right, m_locale);
}

std::vector<ResultPiece> FieldEvaluator::compute(const Field& field, const FieldCode& code,
                                                 const Instruction& instruction) {
    const CodeSwitch* star = code.findSwitch(QLatin1Char('*'));
    const bool charFormat =
        star && star->argument.plain().compare(QLatin1String("CHARFORMAT"), Qt::CaseInsensitive) == 0;
    const pugi::xml_node format = resultFormatRun(field, n, charFormat);
    std::vector<ResultPiece> pieces;
    if (code.type == QLatin1String("MERGEFIELD")) {
        if (code.words.empty())
            throw Error(
                QStringLiteral("Ein Seriendruckfeld (MERGEFIELD) der Vorlage nennt keinen Feldnamen."),
                QStringLiteral("MERGEFIELD without name"));
        const QVariant value = columnValue(code.words[0].plain());
        pieces.push_back(ResultPiece{mergeFieldText(value, code), format});
    } else if (code.type == QLatin1String("IF")) {
        size_t next = 0;
        const bool yes = condition(code, code.type, instruction, next);
        const size_t index = yes ? next : next + 1;
        if (index < code.words.size())
            pieces = piecesOf(code.words[index].text, instruction, format);
        for (const CodeSwitch& s : code.switches)
            if (s.key == QLatin1Char('*'))
                formatPieces(pieces, s.argument.plain(), m_locale);
    } else if (code.type == QLatin1String("NEXT")) {
        nextRecord();
    } else if (code.type == QLatin1String("NEXTIF")) {
        size_t next = 0;
        if (condition(code, code.type, instruction, next))
            nextRecord();
    } else if (code.type == QLatin1String("SKIPIF")) {
        size_t next = 0;
        if (condition(code, code.type, instruction, next) && m_state.allowSkip)
            throw SkipRecord{};
    } else if (code.type == QLatin1String("MERGEREC")) {
        pieces.push_back(
            ResultPiece{QString::number(std::min(m_state.record + 1, int(m_data.rows.size()))), format});
    } else if (code.type == QLatin1String("MERGESEQ")) {
        pieces.push_back(ResultPiece{QString::number(m_state.sequence), format});
    }
    return pieces;
}

void FieldEvaluator::nextRecord() {
    m_state.record = std::min(m_state.record + 1, int(m_data.rows.size()));
}

QString FieldEvaluator::mergeFieldText(const QVariant& value, const FieldCode& code) const {
    QString text = valueText(value, m_locale);
    if (const CodeSwitch* date = code.findSwitch(QLatin1Char('@')); date && date->hasArgument) {
        if (const auto dt = dateValue(value, m_locale))
            text = formatDatePicture(*dt, date->argument.plain(), m_locale);
    } else if (const CodeSwitch* number = code.findSwitch(QLatin1Char('#')); number && number->hasArgument) {
        if (const auto d = numberValue(value, m_locale))
            text = formatNumberPicture(*d, number->argument.plain(), m_locale);
    }
    for (const CodeSwitch& s : code.switches)
        if (s.key == QLatin1Char('*'))
            text = applyTextFormat(text, s.argument.plain(), m_locale);
    if (!text.isEmpty()) {
        if (const CodeSwitch* before = code.findSwitch(QLatin1Char('b')); before && before->hasArgument)
            text.prepend(before->argument.plain());
        if (const CodeSwitch* after = code.findSwitch(QLatin1Char('f')); after && after->hasArgument)
            text.append(after->argument.plain());
    }
    return text;
}

std::vector<ResultPiece> FieldEvaluator::piecesOf(const CodeText& text, const Instruction& instruction,
                                                  const pugi::xml_node& fallback) {
    std::vector<ResultPiece> pieces;
    int currentStyle = -2;
    for (const CodeChar& c : text) {
        if (c.anchor)
            continue;
        if (c.style != currentStyle || pieces.empty()) {
            const pugi::xml_node run = c.style >= 0 && size_t(c.style) < instruction.runs.size()
                                           ? instruction.runs[size_t(c.style)]
                                           : fallback;
            pieces.push_back(ResultPiece{{}, run});
            currentStyle = c.style;
        }
        pieces.back().text += c.ch;
    }
    return pieces;
}

} // namespace platform::word::docx
