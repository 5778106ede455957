#include "updater/core/Installation.h"

#include "platform/core/Error.h"
#include "platform/registry/Registry.h"
#include "updater/core/UpdConfig.h"

namespace updater {

namespace {

const QString kProxyValue = QStringLiteral("Proxyserver");

} // namespace

Installation readInstallation(const UpdConfig& config) {
    Installation installed;
    try {
        if (auto key = platform::RegistryKey::open(config.registry, false)) {
            installed.version = key->readString(config.version);
            installed.proxy = key->readString(kProxyValue);
        }
    } catch (const platform::Error&) {
        // No key, or no valid key path: empty version and proxy setting.
    }
    return installed;
}

void storeProxySetting(const QString& registryPath, const QString& proxy) {
    try {
        if (auto key = platform::RegistryKey::open(registryPath, false))
            key->writeString(kProxyValue, proxy);
    } catch (const platform::Error&) {
    }
}

} // namespace updater
