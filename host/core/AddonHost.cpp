#include "host/core/AddonHost.h"

#include "host/core/AddonModule.h"

#include <QFileInfo>

namespace host {

AddonHost::AddonHost(QString folder, platform::Application& app, tavik::Icallback* callback)
    : m_folder(std::move(folder)), m_app(app), m_callback(callback) {}

AddonHost::~AddonHost() {
    unloadAll();
}

bool AddonHost::isInstalled(const QString& addon) const {
    return QFileInfo(m_folder + '/' + addonFileName(addon)).isFile();
}

AddonModule& AddonHost::module(const QString& addon) {
    auto it = m_modules.find(addon);
    if (it == m_modules.end())
        it = m_modules
                 .emplace(addon, std::make_unique<AddonModule>(m_folder + '/' + addonFileName(addon), m_app,
                                                               m_callback))
                 .first;
    return *it->second;
}

QVariant AddonHost::showwindow(const QString& addon, int window, const QVariant& value) {
    return module(addon).showwindow(window, value);
}

void AddonHost::unloadAll() {
    m_modules.clear();
}

} // namespace host
