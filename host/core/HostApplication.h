#pragma once

#include "platform/widgets/Application.h"

#include <functional>

namespace host {

// The host's application object: its main window owns every add-on dialog, help goes to the
// host's help system, unhandled errors are shown in an error box.
class HostApplication final : public platform::Application {
public:
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    void setHelpHandler(std::function<void(int)> handler) { m_help = std::move(handler); }

    QWidget* dialogOwner() override { return m_mainWindow; }
    void helpContext(int context) override;
    void handleException(const std::exception& error) override;
    void processMessages() override;
    QString title() const override { return QStringLiteral("Tavikorellan"); }

private:
    QWidget* m_mainWindow = nullptr;
    std::function<void(int)> m_help;
};

} // namespace host
