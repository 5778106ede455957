#include "addon-base/FieldHeadings.h"

#include <gtest/gtest.h>

namespace {

using namespace tavik::headings;

// The fields of the pupil table, as the class database declares them.
const QStringList kPupilFields{"Name",       "Vorname",
                               "Geschlecht", "Geburtsdatum",
                               "Strasse",    "PLZ",
                               "Ort",        "Telefon",
                               "Eintritt",   "Fahrschueler",
                               "Religion",   "Geschwister",
                               "Bemerkung",  "Erziehungsberechtigte"};

// The field a heading names, or empty when it names none or more than one.
QString fieldNamedBy(const QString& heading) {
    QString found;
    for (const QString& field : kPupilFields) {
        if (!namesField(heading, field))
            continue;
        if (!found.isEmpty())
            return QStringLiteral("(mehrdeutig: %1, %2)").arg(found, field);
        found = field;
    }
    return found;
}

TEST(FieldHeadings, SchoolOfficeHeadingsNameOneFieldEach) {
    const struct {
        const char* heading;
        const char* field;
    } cases[] = {
        {"Nachname", "Name"},
        {"FAMILIENNAME", "Name"},
        {"Name", "Name"},
        {"Vorname", "Vorname"},
        {"Straße", "Strasse"},
        {"Strasse", "Strasse"},
        {"Str.", "Strasse"},
        {"str", "Strasse"},
        {"Konfession", "Religion"},
        {"Bekenntnis", "Religion"},
        {"PLZ", "PLZ"},
        {"Postleitzahl", "PLZ"},
        {"Geb.-Datum", "Geburtsdatum"},
        {"Geb. Datum", "Geburtsdatum"},
        {"Geburtstag", "Geburtsdatum"},
        {"Telefon", "Telefon"},
        {"Tel.", "Telefon"},
        {"Tel.-Nr.", "Telefon"},
        {"Erziehungsberechtigte", "Erziehungsberechtigte"},
        {"Eltern", "Erziehungsberechtigte"},
        {"Fahrschüler", "Fahrschueler"},
        {"fahr-schueler", "Fahrschueler"},
        {"Wohnort", "Ort"},
        {" Ort ", "Ort"},
        {"Eintrittsdatum", "Eintritt"},
        {"Anzahl Geschwister", "Geschwister"},
        {"Geschlecht", "Geschlecht"},
        {"m/w", "Geschlecht"},
        {"Bemerkungen", "Bemerkung"},
        // Not a field of the table: left for the teacher.
        {"Klasse", ""},
        {"Nationalität", ""},
        {"", ""},
        {"-", ""},
        {"Name der Schule", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fieldNamedBy(QString::fromUtf8(c.heading)), QString::fromUtf8(c.field)) << c.heading;
}

TEST(FieldHeadings, ComparisonIgnoresCaseBlanksHyphensAndUmlautSpellings) {
    EXPECT_EQ(comparisonKey(QStringLiteral("Geb.-Datum")), QStringLiteral("gebdatum"));
    EXPECT_EQ(comparisonKey(QStringLiteral("Straße")), comparisonKey(QStringLiteral("STRASSE")));
    EXPECT_EQ(comparisonKey(QStringLiteral("Fahr Schüler")), comparisonKey(QStringLiteral("Fahrschueler")));
    EXPECT_EQ(comparisonKey(QStringLiteral("ÄÖÜ")), QStringLiteral("aeoeue"));
    EXPECT_NE(comparisonKey(QStringLiteral("Ort")), comparisonKey(QStringLiteral("Wort")));
}

TEST(FieldHeadings, FieldsAreShownAsATeacherReadsThem) {
    EXPECT_EQ(shownName(QStringLiteral("Strasse")), QStringLiteral("Straße"));
    EXPECT_EQ(shownName(QStringLiteral("Fahrschueler")), QStringLiteral("Fahrschüler"));
    EXPECT_EQ(shownName(QStringLiteral("Name")), QStringLiteral("Name"));
    // A table with its own spelling, and unknown fields, keep their names.
    EXPECT_EQ(shownName(QStringLiteral("STRASSE")), QStringLiteral("STRASSE"));
    EXPECT_EQ(shownName(QStringLiteral("Lieblingsfach")), QStringLiteral("Lieblingsfach"));
}

} // namespace
