#pragma once

#include <QString>
#include <QStringList>

// How the headings of a school office's export are read against the fields of the pupil table,
// and how a field is shown to the teacher. Both imports use these rules for their automatic
// pairing and their lists; the stored field names stay as the table has them.
namespace tavik::headings {

// A heading or field name reduced to what tells it apart: lower case, without blanks, hyphens,
// dots, slashes and underscores, umlauts and "ß" in their two-letter spellings ("Geb.-Datum" ->
// "gebdatum", "Straße" and "Strasse" -> "strasse", "Fahrschüler" -> "fahrschueler").
QString comparisonKey(const QString& text);

// Whether `heading` names the table field `field`: the same comparison key as the field's name,
// or one of the usual headings for it (Nachname/Familienname for "Name", Str. for "Strasse",
// Konfession/Bekenntnis for "Religion", Geb.-Datum/Geburtstag for "Geburtsdatum", …).
bool namesField(const QString& heading, const QString& field);

// The headings counted as naming `field` besides its own name, in their usual spelling.
QStringList usualHeadings(const QString& field);

// A field's name as a teacher reads it ("Strasse" -> "Straße", "Fahrschueler" -> "Fahrschüler");
// other names come back as they are.
QString shownName(const QString& field);

} // namespace tavik::headings
