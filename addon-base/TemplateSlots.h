#pragma once

#include <QString>

namespace tavik {

// The program's settings key: the host's callback names it to the add-ons (filename()), the
// template slots and the recent classes live below it.
inline const QString kSettingsKey = QStringLiteral("Software\\ZADozu\\Tavikorellan");

// The six report-template slots in the settings key: section "Einstellungen", values
// "Zeugnisvorlage1" to "Zeugnisvorlage6". The host's settings dialog edits them, the report
// add-on and `tavik zeugnis` read them.
namespace templateslots {

constexpr int kCount = 6;
inline const QString kSection = QStringLiteral("Einstellungen");
QString valueName(int index);               // "Zeugnisvorlage<index>"
QString caption(int index);                 // "1. Klasse" ... "4. Klasse 2. HJ"; empty outside 1-6
QString stored(int index);                  // empty when the slot is not set
void store(int index, const QString& path); // an empty path removes the slot

// The report templates shipped with the program: share/tavik/templates beside bin/, one file
// "Zeugnis <caption>.docx" per slot.
QString shippedTemplateFolder();
QString shippedTemplate(int index, const QString& folder = shippedTemplateFolder());
// Fills every slot that is not set with its shipped template, where that file exists (the demo
// class works with the shipped report cards on a fresh machine).
void presetShippedTemplates(const QString& folder = shippedTemplateFolder());

} // namespace templateslots
} // namespace tavik
