#pragma once

#include <QDate>
#include <QString>

namespace tavikzeugnis {

// The school-year rules of the report dialogs, computed from a given "today" so that every
// month can be checked.

// "2024 / 2025": from August on the school year that begins this year, before August the one
// that began last year.
QString bestimmeschuljahr(const QDate& today);

// The first half-year runs from September to January, the second from February to August.
bool isFirstHalfYear(const QDate& today);

// The characters 0 to 9 of `text` in their order; everything else is dropped.
QString nurziffern(const QString& text);

// The class level in a class name: all its digits read as one number ("3a" -> 3, "3a1" -> 31).
// A name without a digit (or with too many) throws platform::Error with a German message that
// names the class.
int klassenstufeAusName(const QString& klassenname);

// The class level that follows the one in the class name, as text ("3a" -> "4", "10b" -> "11").
// Throws like klassenstufeAusName.
QString bestimmeneueklasse(const QString& klassenname);

} // namespace tavikzeugnis
