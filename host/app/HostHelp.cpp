#include "host/app/HostHelp.h"

#include "help-viewer/LXHilfewrapper.h"
#include "help-viewer/core/HelpFolder.h"
#include "help-viewer/lxhilfemain.h"
#include "host/app/MainWindow.h"
#include "host/core/HostApplication.h"

namespace host {

TLxhelpwrapper* installHelp(MainWindow& window, HostApplication& app) {
    auto* help = new TLxhelpwrapper(&window);
    help->setindexfile(lxhilfe::kIndexFileName);
    help->setcaption(QStringLiteral("Tavikorellan - Hilfe"));
    help->helppath(lxhilfe::installedHelpFolder());
    app.setHelpHandler([help](int context) { help->showindex(context); });
    QObject::connect(&window, &MainWindow::helpRequested, help,
                     [help](int context) { help->showindex(context); });
    return help;
}

} // namespace host
