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

} // namespace templateslots
} // namespace host
