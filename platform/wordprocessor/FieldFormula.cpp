#include "platform/wordprocessor/FieldFormula.h"

#include <cmath>
#include <vector>

namespace platform::word {

namespace {

// Parse errors end the evaluation at once; values keep no partial state.
struct Stop {
    FormulaResult::Kind kind;
};

// A recursive-descent reader; nesting is bounded so that no expression exhausts the stack.
class FormulaReader {
public:
    FormulaReader(const QString& text, const QLocale& locale,
                  const std::function<std::optional<double>(const QString&)>& name)
        : m_text(text), m_locale(locale), m_name(name) {
        m_separator = locale.decimalPoint() == QLatin1String(".") ? u',' : u';';
    }

    double whole() {
        const double value = comparison();
        skipSpaces();
        if (m_pos < m_text.size())
            throw Stop{FormulaResult::SyntaxError};
        return value;
    }

private:
    static constexpr int kMaxDepth = 64;

    void skipSpaces() {
        while (m_pos < m_text.size() && (m_text.at(m_pos).isSpace() || m_text.at(m_pos) == QChar(0xA0)))
            ++m_pos;
    }
    bool take(QStringView what) {
        skipSpaces();
        if (QStringView(m_text).mid(m_pos).startsWith(what)) {
            m_pos += what.size();
            return true;
        }
        return false;
    }
    bool isSeparator() {
        skipSpaces();
        return m_pos < m_text.size() && (m_text.at(m_pos) == u';' || m_text.at(m_pos) == m_separator);
    }

    double comparison() {
        const double left = sum();
        struct Op {
            QStringView text;
            int kind;
        };
        static const Op ops[] = {{u"<>", 0}, {u"<=", 1}, {u">=", 2}, {u"=", 3}, {u"<", 4}, {u">", 5}};
        for (const Op& op : ops) {
            if (!take(op.text))
                continue;
            const double right = sum();
            bool r = false;
            switch (op.kind) {
            case 0:
                r = left != right;
                break;
            case 1:
                r = left <= right;
                break;
            case 2:
                r = left >= right;
                break;
            case 3:
                r = left == right;
                break;
            case 4:
                r = left < right;
                break;
            default:
                r = left > right;
                break;
            }
            return r ? 1 : 0;
        }
        return left;
    }
    double sum() {
        double value = product();
        for (;;) {
            if (take(u"+"))
                value += product();
            else if (take(u"-"))
                value -= product();
            else
                return value;
        }
    }
    double product() {
        double value = power();
        for (;;) {
            if (take(u"*")) {
                value *= power();
            } else if (take(u"/")) {
                const double divisor = power();
                if (divisor == 0)
                    throw Stop{FormulaResult::ZeroDivide};
                value /= divisor;
            } else {
                return value;
            }
        }
    }
    double power() {
        const double base = unary();
        if (take(u"^"))
            return std::pow(base, power());
        return base;
    }
    double unary() {
        if (++m_depth > kMaxDepth)
            throw Stop{FormulaResult::SyntaxError};
        double value;
        if (take(u"-"))
            value = -unary();
        else if (take(u"+"))
            value = unary();
        else
            value = primary();
        while (take(u"%"))
            value /= 100;
        --m_depth;
        return value;
    }
    double primary() {
        skipSpaces();
        if (m_pos >= m_text.size())
            throw Stop{FormulaResult::SyntaxError};
        const QChar c = m_text.at(m_pos);
        if (take(u"(")) {
            const double value = comparison();
            if (!take(u")"))
                throw Stop{FormulaResult::SyntaxError};
            return value;
        }
        if (c.isDigit() || c == m_locale.decimalPoint().front() || c == u'.')
            return number();
        if (c.isLetter() || c == u'_')
            return word();
        throw Stop{FormulaResult::SyntaxError};
    }
    double number() {
        const qsizetype start = m_pos;
        const QChar decimal = m_locale.decimalPoint().front();
        while (m_pos < m_text.size() &&
               (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == decimal || m_text.at(m_pos) == u'.'))
            ++m_pos;
        const QString digits = m_text.mid(start, m_pos - start);
        bool ok = false;
        double value = m_locale.toDouble(digits, &ok);
        if (!ok)
            value = QLocale::c().toDouble(digits, &ok);
        if (!ok)
            throw Stop{FormulaResult::SyntaxError};
        return value;
    }
    std::vector<double> arguments() {
        std::vector<double> values;
        if (!take(u"("))
            throw Stop{FormulaResult::SyntaxError};
        if (take(u")"))
            return values;
        for (;;) {
            values.push_back(comparison());
            if (take(u")"))
                return values;
            if (!isSeparator())
                throw Stop{FormulaResult::SyntaxError};
            ++m_pos;
        }
    }
    double word() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        const QString upper = name.toUpper();
        if (upper == QLatin1String("TRUE"))
            return 1;
        if (upper == QLatin1String("FALSE"))
            return 0;
        skipSpaces();
        const bool call = m_pos < m_text.size() && m_text.at(m_pos) == u'(';
        if (!call) {
            if (const std::optional<double> value = m_name ? m_name(name) : std::nullopt)
                return *value;
            throw Stop{FormulaResult::Unknown};
        }
        if (upper == QLatin1String("DEFINED"))
            return defined();
        return fixedFunction(upper, arguments());
    }
    // DEFINED(...): whether its argument can be computed at all; a syntax error stays one.
    double defined() {
        const qsizetype from = m_pos;
        const int depth = m_depth;
        try {
            arguments();
            return 1;
        } catch (const Stop& stop) {
            if (stop.kind == FormulaResult::SyntaxError)
                throw;
            m_depth = depth;
            skipTo(from);
            return 0;
        }
    }
    // The functions of a fixed number of arguments; the others take a list.
    static double fixedFunction(const QString& upper, const std::vector<double>& a) {
        const auto need = [&](size_t count) {
            if (a.size() != count)
                throw Stop{FormulaResult::SyntaxError};
        };
        if (upper == QLatin1String("ABS")) {
            need(1);
            return std::fabs(a[0]);
        }
        if (upper == QLatin1String("INT")) {
            need(1);
            return std::trunc(a[0]);
        }
        if (upper == QLatin1String("SIGN")) {
            need(1);
            return a[0] > 0 ? 1 : (a[0] < 0 ? -1 : 0);
        }
        if (upper == QLatin1String("NOT")) {
            need(1);
            return a[0] == 0 ? 1 : 0;
        }
        if (upper == QLatin1String("AND")) {
            need(2);
            return a[0] != 0 && a[1] != 0 ? 1 : 0;
        }
        if (upper == QLatin1String("OR")) {
            need(2);
            return a[0] != 0 || a[1] != 0 ? 1 : 0;
        }
        if (upper == QLatin1String("MOD")) {
            need(2);
            if (a[1] == 0)
                throw Stop{FormulaResult::ZeroDivide};
            return std::fmod(a[0], a[1]);
        }
        if (upper == QLatin1String("ROUND")) {
            need(2);
            const double scale = std::pow(10.0, std::trunc(a[1]));
            return std::round(a[0] * scale) / scale;
        }
        if (upper == QLatin1String("IF")) {
            need(3);
            return a[0] != 0 ? a[1] : a[2];
        }
        return listFunction(upper, a);
    }
    // The functions of a list of one argument or more.
    static double listFunction(const QString& upper, const std::vector<double>& a) {
        if (a.empty())
            throw Stop{FormulaResult::SyntaxError};
        if (upper == QLatin1String("SUM") || upper == QLatin1String("AVERAGE")) {
            double total = 0;
            for (double v : a)
                total += v;
            return upper == QLatin1String("SUM") ? total : total / double(a.size());
        }
        if (upper == QLatin1String("PRODUCT")) {
            double total = 1;
            for (double v : a)
                total *= v;
            return total;
        }
        if (upper == QLatin1String("COUNT"))
            return double(a.size());
        if (upper == QLatin1String("MIN") || upper == QLatin1String("MAX")) {
            double best = a[0];
            for (double v : a)
                best = upper == QLatin1String("MIN") ? std::min(best, v) : std::max(best, v);
            return best;
        }
        throw Stop{FormulaResult::Unknown};
    }
    // Skips a parenthesised argument list that could not be computed.
    void skipTo(qsizetype from) {
        m_pos = from;
        int depth = 0;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'(')
                ++depth;
            else if (c == u')' && --depth == 0)
                return;
        }
        throw Stop{FormulaResult::SyntaxError};
    }

    const QString& m_text;
    const QLocale& m_locale;
    const std::function<std::optional<double>(const QString&)>& m_name;
    QChar m_separator;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

FormulaResult evaluateFormula(const QString& expression, const QLocale& locale,
                              const std::function<std::optional<double>(const QString&)>& name) {
    try {
        FormulaReader reader(expression, locale, name);
        const double value = reader.whole();
        if (!std::isfinite(value))
            return FormulaResult{FormulaResult::ZeroDivide, 0};
        return FormulaResult{FormulaResult::Value, value};
    } catch (const Stop& stop) {
        return FormulaResult{stop.kind, 0};
    }
}

QString formulaErrorText(FormulaResult::Kind kind) {
    switch (kind) {
    case FormulaResult::ZeroDivide:
        return QStringLiteral("!Division durch Null");
    case FormulaResult::SyntaxError:
        return QStringLiteral("!Syntaxfehler");
    default:
        return {};
    }
}

} // namespace platform::word
