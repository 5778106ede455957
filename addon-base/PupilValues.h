#pragma once

// Pupil values checked by what they mean, the same for the text import, the spreadsheet import
// and the class editor: the gender is stored in one form whatever the source wrote.

#include <QLatin1StringView>
#include <QString>
#include <optional>

namespace tavik {

// The pupil table's gender field; the report templates compare it with "W", "M" and "D".
constexpr QLatin1StringView kGenderField{"Geschlecht"};

// Whether a field of the pupil table is the gender field (compared without regard to case).
bool isGenderField(const QString& fieldName);

// The stored gender for a written one: "W", "M" or "D" for the usual spellings regardless of
// case and of blanks around them ("w", "weiblich", "m", "männlich", "d", "divers", ...); an
// empty text stays empty (no gender given); std::nullopt for anything else.
std::optional<QString> canonicalGender(const QString& text);

// Why a gender was refused, as the end of a sentence that names the value ("„x“ ist ...").
QString genderRefusal();

// The gender as stored for `text`; throws platform::Error naming the field and the value
// ("Feld „Geschlecht“: „x“ ist keine Angabe des Geschlechts ...") when it is none.
QString storedGender(const QString& text);

// The text a pupil field stores for `text`: the gender field's stored form, every other field's
// text as it is. Throws as storedGender.
QString storedPupilText(const QString& fieldName, const QString& text);

} // namespace tavik
