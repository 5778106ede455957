#pragma once

#include "addon-base/tavikbpldef.h"

#include <QString>

namespace platform::data {
class Connection;
}

// Every provider error of a connection as one text ("#number source", the description and the
// SQL state, each followed by a carriage return). Exported by the add-on for host programs.
TAVIK_ADDON_EXPORT QString GetAllADOErrors(platform::data::Connection* cn);
