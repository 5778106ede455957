#include "host/core/AddonModule.h"

#include "platform/core/Error.h"

#include <QCoreApplication>
#include <QDir>

namespace host {

AddonModule::AddonModule(const QString& libraryPath, platform::Application& app, tavik::Icallback* callback)
    : m_path(libraryPath), m_library(libraryPath) {
    m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_library.load())
        throw platform::Error(QStringLiteral("Das Add-on \"%1\" konnte nicht geladen werden.")
                                  .arg(QDir::toNativeSeparators(libraryPath)),
                              m_library.errorString());
    auto protregister = reinterpret_cast<tavik::ProtregisterFn>(m_library.resolve("protregister"));
    m_setcallback = reinterpret_cast<tavik::SetcallbackFn>(m_library.resolve("setcallback"));
    if (!protregister || !m_setcallback) {
        m_library.unload();
        throw platform::Error(QStringLiteral("\"%1\" ist kein Add-on von Tavikorellan.")
                                  .arg(QDir::toNativeSeparators(libraryPath)),
                              QStringLiteral("protregister oder setcallback fehlt"));
    }
    m_command = tavik::InterfaceRef<tavik::IBPLInterface>::adopt(protregister(&app));
    m_setcallback(callback);
}

AddonModule::~AddonModule() {
    // The command object's code lives in the library: release it first.
    m_command.reset();
    m_library.unload();
}

QVariant AddonModule::showwindow(int windowNumber, const QVariant& value) {
    return m_command->showwindow(windowNumber, value);
}

QVariant AddonModule::run(int runNumber, const QVariant& value) {
    return m_command->run(runNumber, value);
}

void AddonModule::setcallback(tavik::Icallback* callback) {
    m_setcallback(callback);
}

QString addonFileName(const QString& addonName) {
#ifdef Q_OS_WIN
    return addonName + QStringLiteral(".dll");
#else
    return QStringLiteral("lib") + addonName + QStringLiteral(".so");
#endif
}

QString addonFolder() {
    const QString fromEnv = qEnvironmentVariable("TAVIK_ADDON_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tavik/addons"));
}

} // namespace host
