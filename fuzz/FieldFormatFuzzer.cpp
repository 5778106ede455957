// The input as "value\npicture\noperator": the value is read as a number and as a date the way
// a merge field reads its data, then shown through the picture as a number picture (\#), a date
// picture (\@) and a text format (\*); the IF comparison gets value, operator and picture as its
// operands, and the wildcard match value and picture. German settings, as at school.
#include "fuzz/FuzzInput.h"
#include "platform/core/Error.h"
#include "platform/wordprocessor/FieldFormat.h"

#include <QStringList>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const QString value = parts.value(0);
    const QString picture = parts.value(1);
    const QString op = parts.value(2);
    const QLocale locale;
    using namespace platform::word;

    qsizetype characters = valueText(QVariant(value), locale).size();
    const std::optional<double> number = numberValue(QVariant(value), locale);
    for (double shown : {number.value_or(0.0), -1234.5678, 0.5, 1e300,
                         std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        characters += formatNumberPicture(shown, picture, locale).size();
        characters += valueText(QVariant(shown), locale).size();
    }
    const QDateTime fixed(QDate(2024, 2, 29), QTime(13, 5, 9));
    characters +=
        formatDatePicture(dateValue(QVariant(value), locale).value_or(fixed), picture, locale).size();
    characters += applyTextFormat(value, picture, locale).size();
    characters += wildcardMatch(value, picture);
    try {
        characters += compareOperands(value, op, picture, locale);
    } catch (const platform::Error&) {
        // An operator that is none.
    }
    characters += isComparisonOperator(op);
    tavikfuzz::keep(characters);
    return 0;
}
