/*
 * Compiles a field condition into a tree of nodes once, then evaluates that tree for single table
 * rows. The constructor runs Parser, a recursive descent in which each method handles one level of
 * precedence and calls the next tighter one; the nodes land in m_nodes, refer to each other by
 * index, and m_root names the top one. Column references become column indexes while reading, so
 * holds must be given a table with the same column layout. Two limits, on node depth and on parser
 * nesting, keep both the reading and the recursive evaluate within maxDepth.
 */
#include "platform/wordprocessor/odt/OdtCondition.h"

#include "platform/core/Error.h"

#include <QLocale>
#include <cmath>

namespace platform::word::odt {

namespace {

// A value read from a cell or written in the condition counts as a number when it reads as one
// in the C form ("1.5") or the German form ("1,5").
bool readNumber(const QString& text, double& number) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Only a text that starts like a number is given to the (slow) locale conversions.
    const QChar first = trimmed[0];
    // Most cell texts are words and leave here. The caller's number is then untouched, so a Value
    // keeps its initial 0.
    if (!first.isDigit() && first != u'-' && first != u'+' && first != u'.' && first != u',')
        return false;
    static const QLocale c = QLocale::c();
    static const QLocale german(QLocale::German, QLocale::Germany);
    bool ok = false;
    // The C form goes first, so "1.234" is read as 1.234 and not as a German 1234. "1,5" fails
    // here and is read by the German locale below.
    number = c.toDouble(trimmed, &ok);
    if (ok)
        return std::isfinite(number);
    number = german.toDouble(trimmed, &ok);
    return ok && std::isfinite(number);
}

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 becomes "0.3", and 2.0 becomes "2",
// which is what a text in the condition would hold.
QString numberText(double number) {
    return QLocale::c().toString(number, 'g', 15);
}

} // namespace

class OdtCondition::Parser {
    static Node makeNode(Op op) {
        Node node;
        node.op = op;
        return node;
    }

public:
    // m_source refers to the condition's own m_text, so that text must be set before the parser is
    // made and stay unchanged while it runs.
    Parser(OdtCondition& condition, const MergeTable& table, const QString& tableName, int maxDepth)
        : m_condition(condition), m_table(table), m_tableName(tableName), m_maxDepth(maxDepth),
          m_source(condition.m_text) {
        if (m_source.startsWith(QLatin1String("ooow:")))
            m_pos = 5;
    }

    void parse() {
        skipBlanks();
        // m_root stays -1, which holds reads as false.
        if (m_pos >= m_source.size())
            return; // an empty condition never holds
        int depth = 0;
        m_condition.m_root = parseOr(depth);
        skipBlanks();
        // The grammar stops at the first thing it cannot use, so leftovers such as the second
        // number in "1 2" must be refused here instead of being ignored.
        if (m_pos < m_source.size())
            fail(QStringLiteral("unexpected text at %1").arg(m_pos));
    }

private:
    [[noreturn]] void fail(const QString& detail) const {
        throw Error(QStringLiteral("Die Bedingung „%1“ der Vorlage kann nicht gelesen werden.")
                        .arg(m_condition.m_text),
                    QStringLiteral("condition %1: %2").arg(m_condition.m_text, detail));
    }

    void skipBlanks() {
        while (m_pos < m_source.size() && m_source[m_pos].isSpace())
            ++m_pos;
    }

    // Takes `symbol` when it comes next; words (AND, EQ, ...) only as whole words, without
    // regard to case.
    bool take(const char* symbol) {
        skipBlanks();
        const QLatin1String s(symbol);
        const bool word = s.size() > 0 && QChar(s[0]).isLetter();
        if (m_source.mid(m_pos, s.size()).compare(s, word ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0)
            return false;
        const qsizetype end = m_pos + s.size();
        // Keeps a name that merely begins with an operator word intact: "ORT" is not OR followed
        // by "T".
        if (word && end < m_source.size() && (m_source[end].isLetterOrNumber() || m_source[end] == u'_'))
            return false;
        m_pos = end;
        return true;
    }

    // Appends the node and returns its index. Indexes stay valid when the vector grows, where
    // pointers would not. Operands are added before their operator, so the root comes last.
    int add(Node node, int depth) {
        if (depth > m_maxDepth)
            throw Error(QStringLiteral(
                            "Die Bedingung „%1“ der Vorlage ist zu tief verschachtelt (mehr als %2 Ebenen).")
                            .arg(m_condition.m_text)
                            .arg(m_maxDepth),
                        QStringLiteral("condition nesting over %1").arg(m_maxDepth));
        m_condition.m_nodes.push_back(std::move(node));
        return int(m_condition.m_nodes.size()) - 1;
    }

    // Each operator node is one level deeper than its deeper operand, so evaluating never
    // recurses deeper than the limit, also for long chains such as a OR b OR c ...
    int binary(Op op, int left, int right, int leftDepth, int rightDepth, int& depth) {
        // The callers pass their running depth both as leftDepth, by value, and as the result. For
        // a OR b OR c with plain operands it goes from 1 to 2 to 3.
        depth = std::max(leftDepth, rightDepth) + 1;
        Node node = makeNode(op);
        node.left = left;
        node.right = right;
        return add(std::move(node), depth);
    }

    // Loosest level. The right operand is read one level tighter, which makes chains group to the
    // left and lets a OR b AND c mean a OR (b AND c).
    int parseOr(int& depth) {
        int left = parseXor(depth);
        for (;;) {
            if (!take("OR") && !take("||"))
                return left;
            int rightDepth = 0;
            const int right = parseXor(rightDepth);
            left = binary(Op::Or, left, right, depth, rightDepth, depth);
        }
    }

    int parseXor(int& depth) {
        int left = parseAnd(depth);
        while (take("XOR")) {
            int rightDepth = 0;
            const int right = parseAnd(rightDepth);
            left = binary(Op::Xor, left, right, depth, rightDepth, depth);
        }
        return left;
    }

    int parseAnd(int& depth) {
        int left = parseNot(depth);
        for (;;) {
            if (!take("AND") && !take("&&"))
                return left;
            int rightDepth = 0;
            const int right = parseNot(rightDepth);
            left = binary(Op::And, left, right, depth, rightDepth, depth);
        }
    }

    int parseNot(int& depth) {
        skipBlanks();
        // NOT sits above the comparisons, so NOT [a] == "x" negates the whole comparison. A "!"
        // directly followed by "=" is left alone, because it belongs to "!=".
        if (take("NOT") || (m_pos < m_source.size() && m_source[m_pos] == u'!' &&
                            !(m_pos + 1 < m_source.size() && m_source[m_pos + 1] == u'=') && take("!"))) {
            // This method calls itself before any node exists, so a long run of NOTs has to be
            // counted on the way down.
            enter();
            const int operand = parseNot(depth);
            leave();
            ++depth;
            Node node = makeNode(Op::Not);
            node.left = operand;
            return add(std::move(node), depth);
        }
        return parseComparison(depth);
    }

    int parseComparison(int& depth) {
        const int left = parseSum(depth);
        // Longer symbols must come before their own beginnings: if "<" were tried before "<=", the
        // "=" would be left over and fail as an operand.
        static const std::pair<const char*, Op> kOperators[] = {
            {"==", Op::Equal},      {"!=", Op::NotEqual},      {"<>", Op::NotEqual},
            {"<=", Op::LessEqual},  {">=", Op::GreaterEqual},  {"<", Op::Less},
            {">", Op::Greater},     {"EQ", Op::Equal},         {"NEQ", Op::NotEqual},
            {"LEQ", Op::LessEqual}, {"GEQ", Op::GreaterEqual}, {"LT", Op::Less},
            {"GT", Op::Greater}};
        for (const auto& [symbol, op] : kOperators) {
            if (take(symbol)) {
                int rightDepth = 0;
                const int right = parseSum(rightDepth);
                // Takes one comparison at most. In "1 < 2 < 3" the second "<" remains unread and
                // the condition is refused; parentheses are needed to compare a result again.
                return binary(op, left, right, depth, rightDepth, depth);
            }
        }
        return left;
    }

    // Looping instead of recursing on the right gives the usual grouping: 5 - 2 - 1 is (5 - 2) - 1
    // = 2.
    int parseSum(int& depth) {
        int left = parseProduct(depth);
        for (;;) {
            Op op;
            if (take("+"))
                op = Op::Add;
            else if (take("-"))
                op = Op::Subtract;
            else
                return left;
            int rightDepth = 0;
            const int right = parseProduct(rightDepth);
            left = binary(op, left, right, depth, rightDepth, depth);
        }
    }

    int parseProduct(int& depth) {
        int left = parseUnary(depth);
        for (;;) {
            Op op;
            if (take("*"))
                op = Op::Multiply;
            else if (take("/"))
                op = Op::Divide;
            else
                return left;
            int rightDepth = 0;
            const int right = parseUnary(rightDepth);
            left = binary(op, left, right, depth, rightDepth, depth);
        }
    }

    // A sign binds tighter than * and /, and may follow an operator, as in 2 * -3.
    int parseUnary(int& depth) {
        if (take("-")) {
            enter();
            const int operand = parseUnary(depth);
            leave();
            ++depth;
            Node node = makeNode(Op::Negate);
            node.left = operand;
            return add(std::move(node), depth);
        }
        return parsePrimary(depth);
    }

    int parsePrimary(int& depth) {
        skipBlanks();
        // A leaf counts as one level. Parentheses overwrite this with the depth of their content
        // and add no node themselves.
        depth = 1;
        if (m_pos >= m_source.size())
            fail(QStringLiteral("operand missing at the end"));
        const QChar c = m_source[m_pos];
        if (c == u'(') {
            ++m_pos;
            // "(((1)))" has node depth 1 but nests the parser three times, so only this count
            // limits it.
            enter();
            const int inner = parseOr(depth);
            leave();
            if (!take(")"))
                fail(QStringLiteral("')' missing"));
            return inner;
        }
        if (c == u'"') {
            // The text runs to the next double quote; there is no escape, so a text cannot contain
            // one.
            const qsizetype end = m_source.indexOf(u'"', m_pos + 1);
            if (end < 0)
                fail(QStringLiteral("text without closing quote"));
            Node node = makeNode(Op::Text);
            node.text = m_source.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return add(std::move(node), depth);
        }
        if (c.isDigit() || c == u'.') {
            const qsizetype start = m_pos;
            // Only digits and points are collected, so a number here needs the decimal point:
            // "1,5" ends at the comma and is then refused. "1.2.3" is collected whole and fails
            // the conversion.
            while (m_pos < m_source.size() && (m_source[m_pos].isDigit() || m_source[m_pos] == u'.'))
                ++m_pos;
            Node node = makeNode(Op::Number);
            bool ok = false;
            node.number = QLocale::c().toDouble(m_source.mid(start, m_pos - start), &ok);
            if (!ok)
                fail(QStringLiteral("bad number"));
            return add(std::move(node), depth);
        }
        if (c == u'[') {
            const qsizetype end = m_source.indexOf(u']', m_pos + 1);
            if (end < 0)
                fail(QStringLiteral("'[' without ']'"));
            // Everything up to the bracket belongs to the name, so headings with blanks or
            // operator signs can be referred to this way.
            const QString reference = m_source.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return column(reference, depth);
        }
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_pos;
            while (m_pos < m_source.size() &&
                   (m_source[m_pos].isLetterOrNumber() || m_source[m_pos] == u'_' || m_source[m_pos] == u'.'))
                ++m_pos;
            const QString word = m_source.mid(start, m_pos - start);
            // Without brackets these two words are the numbers 1 and 0; a column with such a
            // heading has to be written in brackets.
            if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                Node node = makeNode(Op::Number);
                node.number = word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ? 1 : 0;
                return add(std::move(node), depth);
            }
            return column(word, depth);
        }
        fail(QStringLiteral("unexpected character %1").arg(c));
    }

    // A column reference: "column", "table.column" or "database.table.column"; a column whose
    // heading holds dots is found whole first.
    int column(const QString& reference, int depth) {
        int index = m_table.columnIndex(reference);
        QString table;
        if (index < 0) {
            const QStringList parts = reference.split(u'.');
            // Tries dropping two leading parts, then one. "Steuerdatei.Tabelle1.Versetzt" gives
            // column "Versetzt" of table "Tabelle1". For "Tabelle1.a.b" the column "b" is tried
            // first, then "a.b". A reference without dots skips the loop.
            for (int skip = std::min<int>(2, int(parts.size()) - 1); skip >= 1 && index < 0; --skip) {
                index = m_table.columnIndex(parts.mid(skip).join(u'.'));
                if (index >= 0)
                    table = parts[skip - 1];
            }
            if (index < 0) {
                const QString name = parts.size() > 1
                                         ? parts.mid(std::min<int>(2, int(parts.size()) - 1)).join(u'.')
                                         : reference;
                throw Error(
                    QStringLiteral("Die Bedingung „%1“ der Vorlage nennt das Feld „%2“; das gibt es in der "
                                   "Datenquelle nicht. Vorhandene Spalten: %3")
                        .arg(m_condition.m_text, name, m_table.headings.join(QStringLiteral(", "))),
                    QStringLiteral("condition column %1 missing").arg(reference));
            }
        }
        // The table is checked only when a prefix was dropped and the caller named its sheet. The
        // database part is never compared.
        if (!table.isEmpty() && !m_tableName.isEmpty() && !sameTable(table, m_tableName))
            throw Error(
                QStringLiteral("Die Bedingung „%1“ der Vorlage bezieht sich auf die Tabelle „%2“; die "
                               "Steuerdatei liefert die Tabelle „%3“.")
                    .arg(m_condition.m_text, table, m_tableName),
                QStringLiteral("condition table %1").arg(table));
        Node node = makeNode(Op::Column);
        node.column = index;
        return add(std::move(node), depth);
    }

    void enter() {
        // Counts parser recursion, which is separate from node depth. Past the limit add throws
        // before storing anything, so the dummy node never enters the tree.
        if (++m_nesting > m_maxDepth)
            add(makeNode(Op::Number), m_nesting); // throws the nesting message
    }
    void leave() { --m_nesting; }

    OdtCondition& m_condition;
    const MergeTable& m_table;
    QString m_tableName;
    int m_maxDepth;
    const QString& m_source;
    qsizetype m_pos = 0;
    int m_nesting = 0;
};

// The parameters are copies because one trailing "$" is cut from each; "Tabelle1$" and "tabelle1"
// are equal.
bool sameTable(QString a, QString b) {
    if (a.endsWith(u'$'))
        a.chop(1);
    if (b.endsWith(u'$'))
        b.chop(1);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

OdtCondition::OdtCondition(const QString& text, const MergeTable& table, const QString& tableName,
                           int maxDepth)
    : m_text(text) {
    // The members are already initialised at this point, so the parser can fill m_nodes and m_root
    // directly. If it throws, no condition object comes into being.
    Parser(*this, table, tableName, maxDepth).parse();
}

bool OdtCondition::holds(const MergeTable& table, int row) const {
    if (m_root < 0)
        return false;
    const Value v = evaluate(m_root, table, row);
    // A bare operand can be the whole condition: a cell with "0" is false as a number, an empty
    // cell is false, and any other text is true.
    return v.isNumber ? v.number != 0 : !v.text.isEmpty();
}

// Computes one node from its operands, recursing at most as deep as add allowed. Results of
// operators carry a number and an empty text, while columns and number literals carry both.
OdtCondition::Value OdtCondition::evaluate(int index, const MergeTable& table, int row) const {
    const Node& node = m_nodes[size_t(index)];
    auto truth = [](const Value& v) { return v.isNumber ? v.number != 0 : !v.text.isEmpty(); };
    auto boolean = [](bool b) { return Value{QString(), b ? 1.0 : 0.0, true}; };
    switch (node.op) {
    case Op::Number:
        return Value{numberText(node.number), node.number, true};
    case Op::Text:
        // A quoted text never counts as a number, even "7". A cell "007" therefore equals 7 but
        // not "7".
        return Value{node.text, 0, false};
    case Op::Column: {
        Value v;
        v.text = table.value(row, node.column).toString();
        // The original text is kept beside the number, for comparisons with a text.
        v.isNumber = readNumber(v.text, v.number);
        return v;
    }
    case Op::Not:
        return boolean(!truth(evaluate(node.left, table, row)));
    case Op::Negate: {
        const Value v = evaluate(node.left, table, row);
        return Value{QString(), v.isNumber ? -v.number : 0, true};
    }
    default:
        break;
    }
    // Both sides are computed before the operator is looked at, also for AND and OR. Evaluation
    // changes nothing, so this affects only the time taken.
    const Value a = evaluate(node.left, table, row);
    const Value b = evaluate(node.right, table, row);
    switch (node.op) {
    case Op::And:
        return boolean(truth(a) && truth(b));
    case Op::Or:
        return boolean(truth(a) || truth(b));
    case Op::Xor:
        return boolean(truth(a) != truth(b));
    case Op::Add:
        // Arithmetic uses the number field alone, which is 0 for a quoted text or a cell holding a
        // word: "5" + 1 gives 1, while a cell with 5 gives 6.
        return Value{QString(), a.number + b.number, true};
    case Op::Subtract:
        return Value{QString(), a.number - b.number, true};
    case Op::Multiply:
        return Value{QString(), a.number * b.number, true};
    case Op::Divide:
        // Dividing by zero yields 0, so no infinity reaches later comparisons.
        return Value{QString(), b.number != 0 ? a.number / b.number : 0, true};
    default:
        break;
    }
    // Two numbers compare as numbers, anything else as texts (case-sensitive, as Writer does).
    int order;
    if (a.isNumber && b.isNumber)
        order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    else
        order = QString::compare(a.isNumber && a.text.isEmpty() ? numberText(a.number) : a.text,
                                 b.isNumber && b.text.isEmpty() ? numberText(b.number) : b.text);
    switch (node.op) {
    case Op::Equal:
        return boolean(order == 0);
    case Op::NotEqual:
        return boolean(order != 0);
    case Op::Less:
        return boolean(order < 0);
    case Op::LessEqual:
        return boolean(order <= 0);
    case Op::Greater:
        return boolean(order > 0);
    // Only GreaterEqual is left, since all other operators have returned by now.
    default:
        return boolean(order >= 0);
    }
}

} // namespace platform::word::odt
