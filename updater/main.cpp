// dizevezod: brings one installed application up to date from its update server.
#include "platform/widgets/QtTranslations.h"
#include "updater/automain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::installQtTranslations();
    // The title doubles as the HTTP agent name of the downloads.
    QApplication::setApplicationDisplayName(QStringLiteral("Autoupdate"));
    TFmain window(UpdaterEnvironment::system());
    window.show();
    return app.exec();
}
