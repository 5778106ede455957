#pragma once

#include <QString>

namespace updater {

struct UpdConfig;

// What the registry key of the configuration ("Registry") says about the installed program.
struct Installation {
    QString version; // the value the configuration's "Version" names
    QString proxy;   // "Proxyserver": the proxy setting text
};

// Reads the key without creating it; no key, or no valid key path, gives empty texts.
Installation readInstallation(const UpdConfig& config);

// Stores the proxy setting in an existing key; a missing key is not created, and a failed
// write is ignored (the proxy setting is a convenience, never a reason to fail).
void storeProxySetting(const QString& registryPath, const QString& proxy);

} // namespace updater
