#pragma once

namespace host {

// The program speaks German: where the system has no locale of its own (the "C" locale of a bare
// machine or a service), number and date forms follow German settings.
void applyDefaultLocale();

} // namespace host
