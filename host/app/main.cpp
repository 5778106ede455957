// tavikhost: the class-list program that loads the add-ons.
#include "host/app/HostHelp.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/AddonModule.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "host/core/HostFolders.h"
#include "host/core/HostLocale.h"
#include "host/core/InstalledVersion.h"
#include "host/core/TemplateSlots.h"
#include "platform/core/Error.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/QtTranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    platform::installQtTranslations();
    QApplication::setApplicationName(QStringLiteral("Tavikorellan"));
    QApplication::setOrganizationName(QStringLiteral("ZADozu"));
    host::applyDefaultLocale();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavikorellan - Klassenverwaltung für die Grundschule"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("Die Klassendatei, die geöffnet wird."),
                      QStringLiteral("DATEI")});
    parser.process(qapp);

    host::HostApplication app;
    try {
        host::ensureHostFolders();
        host::recordInstalledVersion();
        QString dbPath = parser.value(QStringLiteral("db"));
        if (dbPath.isEmpty()) {
            dbPath = host::defaultDemoDatabasePath();
            if (!QFileInfo::exists(dbPath)) {
                host::createDemoClass(dbPath);
                host::templateslots::presetShippedTemplates();
            }
        }
        auto db = host::ClassDatabase::open(dbPath, false);
        tavik::InterfaceRef<tavik::Icallback> callback(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        host::AddonHost addons(host::addonFolder(), app, callback.get());
        host::MainWindow window(*db, addons, app);
        app.setMainWindow(&window);
        host::installHelp(window, app);
        QObject::connect(&window, &host::MainWindow::updateRequested, &window, [&window] {
            const QString updater = QCoreApplication::applicationDirPath() + QStringLiteral("/dizevezod");
            if (!QProcess::startDetached(updater, {}))
                platform::showErrorBox(&window,
                                       platform::Error(QStringLiteral("Das Update-Programm konnte nicht "
                                                                      "gestartet werden."),
                                                       updater));
        });
        platform::FormStyler styler;
        styler.apply(&window);
        window.show();
        const int rc = qapp.exec();
        app.setHelpHandler({});
        app.setMainWindow(nullptr);
        addons.unloadAll();
        return rc;
    } catch (const std::exception& e) {
        platform::showErrorBox(nullptr, e);
        return 1;
    }
}
