#include "platform/signature/SodiumInit.h"

#include "platform/core/Error.h"

#include <sodium.h>

#include <mutex>

namespace platform::signature {

void initialiseSodiumOnce() {
    static std::once_flag once;
    static int rc = 0;
    std::call_once(once, [] { rc = sodium_init(); });
    if (rc < 0)
        throw Error(QStringLiteral("Die Signaturprüfung konnte nicht gestartet werden."),
                    QStringLiteral("sodium_init failed"));
}

} // namespace platform::signature
