#include "updater/core/Installation.h"

#include "platform/core/Error.h"
#include "platform/registry/Registry.h"
#include "updater/core/UpdConfig.h"

namespace updater {

namespace {

const QString kProxyValue = QStringLiteral("Proxyserver");
const QString kAcceptedInfoKey = QStringLiteral("Software\\ZADozu\\dizevezod\\Updateinformation");

// One value per application: its registry key (or, without one, its name), encoded so that no
// separator of the store is in it.
QString acceptedInfoValueName(const UpdConfig& config) {
    const QString id = config.registry.isEmpty() ? config.anwendung : config.registry;
    return QStringLiteral("Zeit_") + QString::fromLatin1(id.toUtf8().toPercentEncoding());
}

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

std::optional<QDateTime> acceptedInfoTime(const UpdConfig& config) {
    try {
        if (auto key = platform::RegistryKey::open(kAcceptedInfoKey, false)) {
            const QDateTime t =
                QDateTime::fromString(key->readString(acceptedInfoValueName(config)), Qt::ISODate);
            if (t.isValid())
                return t.toUTC();
        }
    } catch (const platform::Error&) {
    }
    return std::nullopt;
}

void storeAcceptedInfoTime(const UpdConfig& config, const QDateTime& published) {
    auto key = platform::RegistryKey::open(kAcceptedInfoKey, true);
    if (!key)
        throw platform::Error(QStringLiteral("Die Zeit der Updateinformation kann nicht gespeichert werden."),
                              kAcceptedInfoKey);
    key->writeString(acceptedInfoValueName(config), published.toUTC().toString(Qt::ISODate));
}

void storeProxySetting(const QString& registryPath, const QString& proxy) {
    try {
        if (auto key = platform::RegistryKey::open(registryPath, false))
            key->writeString(kProxyValue, proxy);
    } catch (const platform::Error&) {
    }
}

} // namespace updater
