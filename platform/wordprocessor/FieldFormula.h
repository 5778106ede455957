#pragma once

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

namespace platform::word {

// The expression of a formula field ("= 4 + 1", "= ROUND(Schnitt; 1)") after the merge has put
// the values of its nested fields in: numbers (in the locale's form or with a dot), + - * / ^,
// postfix %, the comparisons = <> < <= > >= (1 or 0), parentheses, the functions ABS AND
// AVERAGE COUNT DEFINED FALSE IF INT MAX MIN MOD NOT OR PRODUCT ROUND SIGN SUM TRUE (arguments
// separated by ";", or "," where the locale's decimal separator is a dot) and names that
// `name` knows (bookmarks set by SET fields).
struct FormulaResult {
    enum Kind {
        Value,
        // Something the merge cannot know: a table cell (A1, ABOVE), a bookmark of the text.
        // The field is left as it stands for the word processor to compute.
        Unknown,
        SyntaxError,
        ZeroDivide,
    };
    Kind kind = Value;
    double value = 0;
};

FormulaResult evaluateFormula(const QString& expression, const QLocale& locale,
                              const std::function<std::optional<double>(const QString&)>& name);

// The text a word processor shows for a formula that cannot be computed ("!Syntaxfehler").
QString formulaErrorText(FormulaResult::Kind kind);

} // namespace platform::word
