#pragma once

#include <QString>

namespace host {

// The six report-template slots, kept in the settings key that the add-ons learn through
// filename(): section "Einstellungen", values "Zeugnisvorlage1" to "Zeugnisvorlage6".
namespace templateslots {

constexpr int kCount = 6;
QString caption(int index);                 // "1. Klasse" ... "4. Klasse 2. HJ"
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
} // namespace host
