#pragma once

#include "platform/data/FieldType.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace platform::data {

// The conversions between a field's value and its text form. Values are held in one
// representation per type group: QString (text types), qlonglong (integer types), bool,
// double (float types), QDate, QTime, QDateTime, QByteArray (binary types); a null value is an
// invalid QVariant.
//
// Text forms follow the locale: numbers with its decimal point and no group separators, dates
// with a four-digit year ("15.03.2016" for German), date-times as date, blank, time
// ("15.03.2016 14:30:00"), booleans as "Wahr"/"Falsch" (input also takes true/false/1/0 in any
// case). Empty text is the null value.

// The text form of a held value ("" for null).
QString valueToText(FieldType type, const QVariant& value, const QLocale& locale = QLocale());

// The held value for a text; throws platform::Error with the German conversion message
// ("'abc' ist kein gültiger Gleitkommawert", detail: the field name) when the text does not fit.
QVariant textToValue(FieldType type, const QString& text, const QString& fieldName,
                     const QLocale& locale = QLocale());

// Any QVariant turned into the held representation of the type (texts are parsed as by
// textToValue). Throws platform::Error when the value does not fit.
QVariant coerceValue(FieldType type, const QVariant& value, const QString& fieldName,
                     const QLocale& locale = QLocale());

// What a database column gave (qlonglong, double, QString, QByteArray) turned into the held
// representation; values that do not fit are kept as they came, reading never fails.
QVariant fromStorage(FieldType type, const QVariant& raw);

// The held value as it is bound to a statement: dates as ISO text ("2016-03-15",
// "14:30:00", "2016-03-15 14:30:00"), booleans as 1/0, the rest as it is.
QVariant toStorage(FieldType type, const QVariant& value);

// The date and time formats the text forms use for a locale (four-digit year always).
QString dateTextFormat(const QLocale& locale);
QString timeTextFormat(const QLocale& locale);

// The length of a text as a database counts it against a declared length (code points, as
// PostgreSQL counts VARCHAR(n); SQLite stores any length, so the dataset layer checks).
qsizetype textLength(const QString& text);
// Whether `text` fits a text field of declared length `size` (0: any length).
bool fitsTextLength(const QString& text, int size);
// The end of a sentence that names a value too long for its field:
// "ist zu lang: Das Feld nimmt höchstens 20 Zeichen auf".
QString tooLongRefusal(int size);
// Throws platform::Error naming the value, the field and the limit ("„…“ ist zu lang: Das Feld
// „Religion“ nimmt höchstens 20 Zeichen auf.") when `text` does not fit `size`.
void checkTextLength(const QString& text, int size, const QString& fieldName);

// The boolean text forms.
QString trueText();
QString falseText();

} // namespace platform::data
