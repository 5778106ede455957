/*
 * Compares the stored version with the one compiled in and writes only when they differ, so a
 * repeated call changes nothing.
 */
#include "host/core/InstalledVersion.h"

#include "addon-base/TemplateSlots.h"
#include "platform/registry/Registry.h"

namespace host {

QString programVersion() {
    return QStringLiteral(TAVIK_PROGRAM_VERSION);
}

void recordInstalledVersion() {
    auto key = platform::RegistryKey::open(tavik::kSettingsKey, true);
    if (key->readString(QStringLiteral("Version")) != programVersion())
        key->writeString(QStringLiteral("Version"), programVersion());
}

} // namespace host
