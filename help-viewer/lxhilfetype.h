#pragma once

#include <cstdint>

// How the help was last opened: by page name, by the help key (kept for hosts that name it,
// used by nothing here) or by topic number through the index file.
enum class TLXhilfestatus : std::uint8_t {
    Url = 0,
    F1 = 1,
    Index = 2,
};
