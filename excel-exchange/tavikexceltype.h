#pragma once

#include "addon-base/AddonRecord.h"

namespace tavikexcelimex {

// The dialog record of this add-on: the nine fields every add-on record begins with. The
// strings are copies; the list, the connection and the table are the host's live objects, which
// the dialogs use and never free.
struct Texcelrec : tavik::TAddonRecord {};

} // namespace tavikexcelimex
