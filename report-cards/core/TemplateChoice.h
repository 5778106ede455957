#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace tavikzeugnis {

// One configured report template: its slot (1 to 6), the caption the list shows for the slot
// and the path of the template document.
struct TemplateSlot {
    int ind = 0;
    QString caption;
    QString pfad;
};

// The configured slots in the settings key `keyName` (section "Einstellungen", values
// "Zeugnisvorlage1" to "Zeugnisvorlage6"), in slot order. A value that is absent means the slot
// has no template; a value that exists but is empty counts as configured.
QList<TemplateSlot> readTemplateSlots(const QString& keyName);

// The day the report dialogs count from (school year, half-year, the dates they offer): the value
// "Heute" of section "Einstellungen" in the settings key `keyName` where it holds a date
// ("TT.MM.JJJJ"), so that reports can be prepared for another day; otherwise the system's date.
QDate reportToday(const QString& keyName);

// The slot that fits the class level at `today`: 1 and 2 for levels 1 and 2, 3/4 and 5/6 for
// levels 3 and 4 in the first/second half-year; 0 for any other level.
int targetTemplateSlot(int klassenstufe, const QDate& today);

// The position in `entries` of the template that fits, or -1.
int berechneitemindex(const QList<TemplateSlot>& entries, int klassenstufe, const QDate& today);

// The sort order of the merge for the sort choice 0 ("kein"), 1 ("Geschlecht, Name") and 2
// ("Name, Geschlecht"): column headings of the workbook without a space after the comma.
QString sortOrderForChoice(int choice);

} // namespace tavikzeugnis
