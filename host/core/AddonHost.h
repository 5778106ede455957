#pragma once

#include "addon-base/tavikbpldef.h"

#include <QString>
#include <QVariant>
#include <map>
#include <memory>

namespace platform {
class Application;
}

namespace host {

class AddonModule;

// Loads add-ons from a folder on first use and keeps them until the host ends.
class AddonHost {
public:
    AddonHost(QString folder, platform::Application& app, tavik::Icallback* callback);
    ~AddonHost();

    const QString& folder() const { return m_folder; }
    bool isInstalled(const QString& addon) const;
    // Loads the add-on if needed and shows the window; errors reach the caller.
    QVariant showwindow(const QString& addon, int window, const QVariant& value);
    // Releases every command object and unloads every library.
    void unloadAll();

private:
    AddonModule& module(const QString& addon);

    QString m_folder;
    platform::Application& m_app;
    tavik::Icallback* m_callback;
    std::map<QString, std::unique_ptr<AddonModule>> m_modules;
};

} // namespace host
