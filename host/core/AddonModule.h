#pragma once

#include "addon-base/tavikbpldef.h"

#include <QLibrary>
#include <QString>
#include <memory>

namespace platform {
class Application;
}

namespace host {

// One loaded add-on: the library, its command object and the order of the contract
// (protregister with the host's application object, setcallback, then showwindow/run; on
// unload the command object is released before the library goes).
class AddonModule {
public:
    // Loads the library with every symbol resolved at once (a missing symbol fails here, not
    // at the first call) and local binding. Throws platform::Error with the loader's reason.
    AddonModule(const QString& libraryPath, platform::Application& app, tavik::Icallback* callback);
    ~AddonModule();
    AddonModule(const AddonModule&) = delete;
    AddonModule& operator=(const AddonModule&) = delete;

    QVariant showwindow(int windowNumber, const QVariant& value);
    QVariant run(int runNumber, const QVariant& value);
    // Hands the add-on another callback (the last one given wins).
    void setcallback(tavik::Icallback* callback);

    const QString& path() const { return m_path; }

private:
    QString m_path;
    QLibrary m_library;
    tavik::SetcallbackFn m_setcallback = nullptr;
    tavik::InterfaceRef<tavik::IBPLInterface> m_command;
};

// The file name of an add-on library in the add-on folder: "libtavikcsvimex.so"
// ("tavikcsvimex.dll" on Windows).
QString addonFileName(const QString& addonName);

// The folder the host loads add-ons from: lib/tavik/addons beside the program's bin folder,
// or what TAVIK_ADDON_DIR names.
QString addonFolder();

} // namespace host
