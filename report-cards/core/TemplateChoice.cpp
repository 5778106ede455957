#include "report-cards/core/TemplateChoice.h"

#include "addon-base/tavikeximconst.h"
#include "platform/registry/Registry.h"
#include "report-cards/core/SchoolCalendar.h"

namespace tavikzeugnis {

namespace {
const QString kNone = QStringLiteral("<None>");
}

QString templateCaption(int slot) {
    static const char* const captions[] = {"1. Klasse",       "2. Klasse",       "3. Klasse 1. HJ",
                                           "3. Klasse 2. HJ", "4. Klasse 1. HJ", "4. Klasse 2. HJ"};
    return slot >= 1 && slot <= 6 ? QString::fromUtf8(captions[slot - 1]) : QString();
}

QList<TemplateSlot> readTemplateSlots(const QString& keyName) {
    QList<TemplateSlot> entries;
    const platform::RegIniFile ini(keyName);
    for (int i = 1; i <= 6; ++i) {
        const QString value = ini.readString(QStringLiteral("Einstellungen"),
                                             QString(tavik::czeugnisvorlage) + QString::number(i), kNone);
        if (value != kNone)
            entries.push_back({i, templateCaption(i), value});
    }
    return entries;
}

QDate reportToday(const QString& keyName) {
    const QString value =
        platform::RegIniFile(keyName).readString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"));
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
        return QString();
    }
}

} // namespace tavikzeugnis
