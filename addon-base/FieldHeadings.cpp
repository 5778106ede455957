#include "addon-base/FieldHeadings.h"

#include <array>

namespace tavik::headings {

namespace {

struct UsualHeadings {
    const char* field;
    const char* shown;                // the name as a teacher reads it, or null when it is the field's
    std::array<const char*, 8> usual; // further headings of school office exports
};

// The fields of the pupil table and what school administration programs call them.
const UsualHeadings kFields[] = {
    {"Name", nullptr, {"Nachname", "Familienname", "Zuname", "Schülername"}},
    {"Vorname", nullptr, {"Rufname", "Vornamen"}},
    {"Geschlecht", nullptr, {"Geschl.", "m/w", "m/w/d"}},
    {"Geburtsdatum", nullptr, {"Geb.-Datum", "Geburtstag", "Geboren", "Geboren am", "Geb.", "Geb. am"}},
    {"Strasse",
     "Straße",
     {"Str.", "Straße und Hausnummer", "Straße, Hausnummer", "Str. Nr.", "Anschrift", "Adresse"}},
    {"PLZ", nullptr, {"Postleitzahl", "PLZ Wohnort"}},
    {"Ort", nullptr, {"Wohnort", "Stadt", "Gemeinde"}},
    {"Telefon", nullptr, {"Tel.", "Telefonnummer", "Tel.-Nr.", "Tel. Nr.", "Telefon privat", "Rufnummer"}},
    {"Eintritt", nullptr, {"Eintrittsdatum", "Aufnahme", "Aufnahmedatum", "Eintritt am", "Schuleintritt"}},
    {"Fahrschueler", "Fahrschüler", {"Fahrschülerin", "Fahrschüler/in", "Buskind"}},
    {"Religion", nullptr, {"Konfession", "Bekenntnis", "Religionszugehörigkeit", "Rel."}},
    {"Erziehungsberechtigte",
     nullptr,
     {"Erziehungsberechtigter", "Erziehungsberechtigte(r)", "Eltern", "Sorgeberechtigte", "Name der Eltern"}},
    {"Geschwister", nullptr, {"Anzahl Geschwister", "Geschwisterzahl"}},
    {"Bemerkung", nullptr, {"Bemerkungen", "Anmerkung", "Anmerkungen", "Hinweis"}},
};

const UsualHeadings* entryFor(const QString& field) {
    const QString key = comparisonKey(field);
    for (const UsualHeadings& entry : kFields)
        if (comparisonKey(QString::fromUtf8(entry.field)) == key)
            return &entry;
    return nullptr;
}

} // namespace

QString comparisonKey(const QString& text) {
    QString key;
    key.reserve(text.size() + 4);
    for (const QChar c : text.toCaseFolded()) {
        switch (c.unicode()) {
        case u'ä':
            key += QStringLiteral("ae");
            break;
        case u'ö':
            key += QStringLiteral("oe");
            break;
        case u'ü':
            key += QStringLiteral("ue");
            break;
        case u'ß':
            key += QStringLiteral("ss");
            break;
        case u'-':
        case u'‐':
        case u'–':
        case u'.':
        case u'/':
        case u'_':
            break;
        default:
            if (!c.isSpace())
                key += c;
        }
    }
    return key;
}

bool namesField(const QString& heading, const QString& field) {
    const QString key = comparisonKey(heading);
    if (key.isEmpty())
        return false;
    if (key == comparisonKey(field))
        return true;
    if (const UsualHeadings* entry = entryFor(field)) {
        for (const char* usual : entry->usual)
            if (usual && key == comparisonKey(QString::fromUtf8(usual)))
                return true;
    }
    return false;
}

QStringList usualHeadings(const QString& field) {
    QStringList names;
    if (const UsualHeadings* entry = entryFor(field))
        for (const char* usual : entry->usual)
            if (usual)
                names << QString::fromUtf8(usual);
    return names;
}

QString shownName(const QString& field) {
    const UsualHeadings* entry = entryFor(field);
    // Only the exact stored name is shown otherwise: a table with its own spelling keeps it.
    if (entry && entry->shown && field == QString::fromUtf8(entry->field))
        return QString::fromUtf8(entry->shown);
    return field;
}

} // namespace tavik::headings
