#include "platform/wordprocessor/FieldEvaluator.h"

#include "platform/wordprocessor/FieldFormat.h"

#include <algorithm>

namespace platform::word::docx {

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
    for (FieldTree& tree : trees)
        for (auto& field : tree.top)
            evaluateField(*field);
}

void FieldEvaluator::evaluateField(Field& field) {
    for (Field::Child& child : field.children)
        if (!child.inResult)
            evaluateField(*child.field);
    Instruction instruction = readInstruction(field, n);
    CodeCache::Entry scratch;
    const CodeCache::Entry& parsed = m_cache.parse(instruction.code, scratch);
    if (!parsed.ours) {
        keepField(field);
        return;
    }
    std::vector<ResultPiece> pieces = compute(field, parsed.code, instruction);
    const pugi::xml_node before = field.begin;
    insertResult(pieces, before, n);
    if (field.simple)
        before.parent().remove_child(before);
    else
        removeRange(field.begin, field.end ? field.end : field.begin, n);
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

bool FieldEvaluator::condition(const FieldCode& code, const QString& type,
                               const Instruction& instruction) const {
    if (code.words.size() < 3 || code.words[1].quoted || !isComparisonOperator(code.words[1].plain()))
        throw Error(
            QStringLiteral("Das Feld „%1“ der Vorlage hat keinen gültigen Vergleich (erwartet: Ausdruck "
                           "Operator Ausdruck, z. B. { MERGEFIELD Geschlecht } = \"W\"; Operatoren: "
                           "= <> < <= > >=).")
                .arg(plainText(instruction.code).simplified()),
            QStringLiteral("%1 without comparison").arg(type));
    return compareOperands(code.words[0].plain(), code.words[1].plain(), code.words[2].plain(), m_locale);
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
        const bool yes = condition(code, code.type, instruction);
        const size_t index = yes ? 3 : 4;
        if (index < code.words.size())
            pieces = piecesOf(code.words[index].text, instruction, format);
        for (const CodeSwitch& s : code.switches)
            if (s.key == QLatin1Char('*'))
                formatPieces(pieces, s.argument.plain(), m_locale);
    } else if (code.type == QLatin1String("NEXT")) {
        nextRecord();
    } else if (code.type == QLatin1String("NEXTIF")) {
        if (condition(code, code.type, instruction))
            nextRecord();
    } else if (code.type == QLatin1String("SKIPIF")) {
        if (condition(code, code.type, instruction) && m_state.allowSkip)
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
