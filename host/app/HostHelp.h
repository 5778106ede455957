#pragma once

class TLxhelpwrapper;

namespace host {

class HostApplication;
class MainWindow;

// Connects the host's help menu and the application object's help-context requests (the help
// buttons of the add-on dialogs) to one help window, owned by the main window.
TLxhelpwrapper* installHelp(MainWindow& window, HostApplication& app);

} // namespace host
