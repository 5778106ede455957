#pragma once

// The record that carries the host's data into the dialogs of the CSV add-on.

#include "addon-base/AddonRecord.h"

namespace tavikcsvimex {

struct Tcsvrec : tavik::TAddonRecord {};

} // namespace tavikcsvimex
