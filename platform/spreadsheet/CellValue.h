#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace platform::sheet {

// The value a cell takes when `text` is typed into it, without ever making a formula:
// - a plain number in the locale's form ("12,5" under German settings) or in C form ("12.5")
//   becomes a double;
// - a number with leading zeros ("01067", "0511") stays text, as postal codes and phone
//   prefixes must;
// - everything else, including texts that begin with "=", "+", "-" or "@" and are not plain
//   numbers, stays text; an empty text gives an empty value.
QVariant parseTypedText(const QString& text, const QLocale& locale = QLocale());

// The text form of a cell value in the locale's conventions: numbers without group separators
// and without a trailing ",0" for whole numbers (12,5 / 3 / -0,25 under German settings), dates as
// the locale's short date with a four-digit year (15.03.2024), date-times with hh:mm[:ss], booleans
// as "WAHR"/"FALSCH" under German settings ("TRUE"/"FALSE" otherwise), an empty value as "".
QString cellText(const QVariant& value, const QLocale& locale = QLocale());

} // namespace platform::sheet
