#pragma once

#include <QString>
#include <vector>

namespace host {

// Every add-on window the host offers: which library, which window number, and the menu text.
struct AddonWindow {
    QString addon;   // library name without "lib" and ".so"
    int window;      // the number for showwindow
    QString caption; // menu entry, with the letter that Alt or the open menu reaches it by
};

const std::vector<AddonWindow>& addonWindows();

} // namespace host
