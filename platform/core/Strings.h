#pragma once

#include <QString>

namespace platform {

// Removes one pair of enclosing quotes (both " or both ') from a text; anything else comes back
// unchanged.
QString strTrimQuotes(const QString& text);

} // namespace platform
