#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace platform {

// The application object: what a dialog needs of the program it runs in. The host implements
// it; every add-on keeps a pointer to its current one (its own default until the host installs
// its object through protregister).
class Application {
public:
    virtual ~Application() = default;

    // The owner of every dialog created now (may be null: a top-level dialog).
    virtual QWidget* dialogOwner() = 0;
    // Help for a help context number; the host's help system answers.
    virtual void helpContext(int context) = 0;
    // An error that no handler dealt with: shown in an error box, never thrown further.
    virtual void handleException(const std::exception& error) = 0;
    // Processes pending window events so long work keeps the window alive.
    virtual void processMessages() = 0;
    // The name of the program, used in captions and settings keys.
    virtual QString title() const = 0;
};

// A module's own application object before a host installs one: no owner, no help, errors in
// a message box.
Application& defaultApplication();

// Shows an exception the way the application object's handler does: a German error box whose
// details carry the developer text. Used by the default application and the host.
void showErrorBox(QWidget* parent, const std::exception& error);

} // namespace platform
