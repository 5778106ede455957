/*
 * Reads the configured report templates and picks the one that suits a class level and day.
 * readTemplateSlots lists the configured slots, targetTemplateSlot names the wanted slot, and
 * berechneitemindex looks that slot up in the list. Slot numbers and list positions are different
 * things, because slots without a template are left out.
 */
#include "report-cards/core/TemplateChoice.h"

#include "addon-base/TemplateSlots.h"
#include "platform/registry/Registry.h"
#include "report-cards/core/SchoolCalendar.h"

namespace tavikzeugnis {

namespace templateslots = tavik::templateslots;

namespace {
// Serves as the default when reading, which tells an absent value from an empty one. A stored
// "<None>" counts as absent too.
const QString kNone = QStringLiteral("<None>");
}

QList<TemplateSlot> readTemplateSlots(const QString& keyName) {
    QList<TemplateSlot> entries;
    const platform::RegIniFile ini(keyName);
    for (int i = 1; i <= templateslots::kCount; ++i) {
        const QString value = ini.readString(templateslots::kSection, templateslots::valueName(i), kNone);
        if (value != kNone)
            entries.push_back({i, templateslots::caption(i), value});
    }
    return entries;
}

QDate reportToday(const QString& keyName) {
    const QString value =
        platform::RegIniFile(keyName).readString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"));
    // A missing value or an impossible day such as "31.02.2025" gives an invalid date and so the
    // system's date.
    const QDate set = QDate::fromString(value.trimmed(), QStringLiteral("dd.MM.yyyy"));
    return set.isValid() ? set : QDate::currentDate();
}

int targetTemplateSlot(int klassenstufe, const QDate& today) {
    const bool first = isFirstHalfYear(today);
    switch (klassenstufe) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return first ? 3 : 4;
    case 4:
        return first ? 5 : 6;
    default:
        return 0;
    }
}

int berechneitemindex(const QList<TemplateSlot>& entries, int klassenstufe, const QDate& today) {
    const int target = targetTemplateSlot(klassenstufe, today);
    if (target == 0)
        return -1;
    // With only slots 1 and 4 configured, slot 4 is found at position 1.
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].ind == target)
            return i;
    return -1;
}

QString sortOrderForChoice(int choice) {
    switch (choice) {
    case 1:
        return QStringLiteral("Geschlecht,Name");
    case 2:
        return QStringLiteral("Name,Geschlecht");
    default:
        // An empty order makes Tword::setsortierung leave out the ORDER BY part.
        return QString();
    }
}

} // namespace tavikzeugnis
