// tavikhost: the class-list program that loads the add-ons.
#include "addon-base/TemplateSlots.h"
#include "host/app/HostHelp.h"
#include "host/app/MainWindow.h"
#include "host/app/ReadOnlyTargetQuestion.h"
#include "host/app/ServerConnectDialog.h"
#include "host/core/AddonHost.h"
#include "host/core/AddonModule.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "host/core/HostFolders.h"
#include "host/core/HostLocale.h"
#include "host/core/InstalledVersion.h"
#include "host/editor/RecentClasses.h"
#include "platform/core/CNumericLocale.h"
#include "platform/core/Error.h"
#include "platform/core/ReadOnlyTargetPolicy.h"
#include "platform/widgets/AccessibleStyle.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/QtTranslations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace {

struct ClassRequest {
    QString path;
    bool isNew = false;
};

// Opens a class; a class on the server that wants a password asks for it (kept only for this
// connection). A new class on the server is made there with the user's rights.
std::unique_ptr<host::ClassDatabase> openClass(const ClassRequest& request) {
    if (!host::ClassDatabase::isServerAddress(request.path))
        return host::ClassDatabase::open(request.path, false);
    QString password = host::takeServerPassword(request.path);
    for (int attempt = 0;; ++attempt) {
        try {
            return host::ClassDatabase::open(request.path, request.isNew, password);
        } catch (const platform::Error& e) {
            if (attempt >= 3 || !host::needsServerPassword(e.message()))
                throw;
            if (!host::askServerPassword(nullptr, request.path, e.message(), password))
                throw platform::Error(QStringLiteral("Die Anmeldung am Schulserver wurde abgebrochen."),
                                      request.path);
        }
    }
}

// The class to open without --db: the one opened last, else the demo class (made on the very
// first start, with the shipped report templates in the empty slots).
QString startClass() {
    const QString last = host::recentclasses::lastOpened();
    if (!last.isEmpty())
        return last;
    const QString demo = host::defaultDemoDatabasePath();
    if (!QFileInfo::exists(demo)) {
        host::createDemoClass(demo);
        tavik::templateslots::presetShippedTemplates();
    }
    return demo;
}

// Opens one class in the main window until the window closes; `next` names the class the user
// asked for instead, if any. Throws platform::Error when the file is no class database.
int runClass(QApplication& qapp, host::HostApplication& app, const ClassRequest& request,
             ClassRequest& next) {
    auto db = openClass(request);
    const QStringList missing = db->missingTables();
    if (!missing.isEmpty() && !db->readOnly() &&
        QMessageBox::question(nullptr, QStringLiteral("Tavikorellan"),
                              QStringLiteral("In der Klassendatei „%1“ fehlen die Tabellen %2. Sollen sie "
                                             "angelegt werden? Sonst bleibt die Datei, wie sie ist.")
                                  .arg(QDir::toNativeSeparators(db->path()),
                                       missing.join(QStringLiteral(", ")))) == QMessageBox::Yes)
        db->addMissingTables();
    host::recentclasses::remember(db->path());
    tavik::InterfaceRef<tavik::Icallback> callback(
        new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
    host::AddonHost addons(host::addonFolder(), app, callback.get());
    host::MainWindow window(*db, addons, app);
    app.setMainWindow(&window);
    host::installHelp(window, app);
    host::installReadOnlyTargetQuestion(&window);
    QObject::connect(&window, &host::MainWindow::updateRequested, &window, [&window] {
        const QString updater = QCoreApplication::applicationDirPath() + QStringLiteral("/dizevezod");
        if (!QProcess::startDetached(updater, {}))
            platform::showErrorBox(
                &window, platform::Error(QStringLiteral("Das Update-Programm konnte nicht gestartet werden."),
                                         updater));
    });
    QObject::connect(&window, &host::MainWindow::openClassRequested, &window,
                     [&window, &next](const QString& path, bool isNew) {
                         next = {path, isNew};
                         window.close();
                     });
    platform::FormStyler styler;
    styler.apply(&window);
    window.show();
    if (request.isNew)
        window.goToTab(2);
    const int rc = qapp.exec();
    platform::setReadOnlyTargetPolicy({});
    app.setHelpHandler({});
    app.setMainWindow(nullptr);
    addons.unloadAll();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    // Qt set the process locale from the environment; the C library's numbers stay in C form.
    platform::useCNumericLocale();
    platform::installQtTranslations();
    platform::AccessibleStyle::install();
    QApplication::setApplicationName(QStringLiteral("Tavikorellan"));
    QApplication::setOrganizationName(QStringLiteral("ZADozu"));
    host::applyDefaultLocale();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavikorellan - Klassenverwaltung für die Grundschule"));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("db"),
         QStringLiteral("Die Klassendatei, die geöffnet wird, oder eine Klasse auf dem Schulserver "
                        "(postgresql://benutzer@server/datenbank?schema=klasse)."),
         QStringLiteral("DATEI|URI")});
    parser.process(qapp);

    host::HostApplication app;
    ClassRequest current;
    QString previous;
    try {
        host::ensureHostFolders();
        host::recordInstalledVersion();
        current.path = parser.value(QStringLiteral("db"));
        if (current.path.isEmpty()) {
            current.path = startClass();
            // A server that cannot be reached at start leaves the teacher with the demo class.
            if (host::ClassDatabase::isServerAddress(current.path)) {
                previous = host::defaultDemoDatabasePath();
                if (!QFileInfo::exists(previous))
                    host::createDemoClass(previous);
            }
        }
    } catch (const std::exception& e) {
        platform::showErrorBox(nullptr, e);
        return 1;
    }
    for (;;) {
        ClassRequest next;
        int rc = 0;
        try {
            rc = runClass(qapp, app, current, next);
        } catch (const std::exception& e) {
            // A class that cannot be opened leaves the one that was open before.
            platform::showErrorBox(nullptr, e);
            if (previous.isEmpty())
                return 1;
            current = {previous, false};
            previous.clear();
            continue;
        }
        if (next.path.isEmpty())
            return rc;
        previous = current.path;
        current = next;
    }
}
