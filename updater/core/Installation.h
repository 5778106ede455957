#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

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

// The publication time of the newest update information accepted for the configuration's
// application, kept in the updater's own key of the settings store
// (Software\ZADozu\dizevezod\Updateinformation, one value per application), so that an older one is
// refused later. Nothing when none was accepted yet or the store cannot be read.
std::optional<QDateTime> acceptedInfoTime(const UpdConfig& config);
// Throws platform::Error when the time cannot be stored (an update must not go on without it).
void storeAcceptedInfoTime(const UpdConfig& config, const QDateTime& published);

} // namespace updater
