#pragma once

namespace platform::signature {

// Initialises libsodium once per process; throws Error when it cannot be initialised.
void initialiseSodiumOnce();

} // namespace platform::signature
