#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace platform::word {

// The pure rules behind the switches and comparisons of merge fields. The locale decides the
// decimal and group separators of number pictures and the month and day names of date
// pictures (German under German settings).

// The text a value is shown with when no picture applies: texts as they are, whole numbers
// without decimals, other numbers in the locale's form without group separators, dates as
// dd.MM.yyyy.
QString valueText(const QVariant& value, const QLocale& locale);

// A value read as a number: numbers as they are, texts in the locale's form ("3,5") or in C
// form ("3.5"). Empty for anything else.
std::optional<double> numberValue(const QVariant& value, const QLocale& locale);
// A value read as a date and time: dates as they are, texts as "dd.MM.yyyy" (optionally with
// " hh:mm[:ss]"), "d.M.yy" or ISO "yyyy-MM-dd[Thh:mm:ss]". Empty for anything else.
std::optional<QDateTime> dateValue(const QVariant& value, const QLocale& locale);

// A date-time picture (\@): d dd ddd dddd, M MM MMM MMMM, yy yyyy, h hh (12 hours),
// H HH (24 hours), m mm, s ss, AM/PM am/pm, 'literal text'; other characters are copied.
QString formatDatePicture(const QDateTime& value, const QString& picture, const QLocale& locale);

// A numeric picture (\#): 0 (digit, zero when none), # (digit, space when none in front of the
// number), x (digit, drops the digits to its left), the locale's decimal and group separators,
// - and + (sign), 'literal text', sections "positive;negative;zero"; other characters are
// copied. Rounds half away from zero.
QString formatNumberPicture(double value, const QString& picture, const QLocale& locale);

// A text format (\*): Upper, Lower, FirstCap, Caps (names without regard to case). Any other
// format (MERGEFORMAT, CHARFORMAT, ...) leaves the text as it is.
QString applyTextFormat(const QString& text, const QString& format, const QLocale& locale);

// Word's wildcard match: * any run of characters, ? one character; case-sensitive.
bool wildcardMatch(const QString& text, const QString& pattern);

// The comparison of an IF field: operators = <> < <= > >=. Numbers (both sides read as
// numbers) are compared as numbers, everything else as case-sensitive text; = and <> accept
// the wildcards * and ? in the right operand. An unknown operator throws Error.
bool compareOperands(const QString& left, const QString& op, const QString& right, const QLocale& locale);
bool isComparisonOperator(const QString& op);

} // namespace platform::word
