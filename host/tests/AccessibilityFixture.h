/*
 * Sets up the files and settings each test starts from, then runs the program's objects on one
 * class file for as long as a session lives. The fixture's constructor prepares everything on disk
 * before the test body runs; the body then creates a session as a local object, passing the
 * fixture's application and the class's path. The session is therefore gone before TearDown and
 * before the fixture's own members, whose application it only refers to.
 */
#pragma once

// The host as tavikhost runs it for the accessibility tests: the demo class in a temporary
// folder, the shipped templates, the school office's file in the documents folder, the real
// add-ons, the help.
#include "addon-base/TemplateSlots.h"
#include "addon-base/tavikfiles.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/app/HostHelp.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/AppStyler.h"
#include "platform/wordprocessor/WordApplication.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/AccessibilityAudit.h"
#include "testsupport/gui/ModalExpectations.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace AccessibilityFixture {

// The host as tavikhost runs it, on one class.
class HostSession {
public:
    HostSession(host::HostApplication& app, const QString& path) : m_app(app) {
        db = host::ClassDatabase::open(path, false);
        callback = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        // The add-ons receive the callback as a plain pointer, so it has to exist first and go
        // last.
        addons =
            std::make_unique<host::AddonHost>(QStringLiteral(TAVIK_ADDON_BUILD_DIR), m_app, callback.get());
        window = std::make_unique<host::MainWindow>(*db, *addons, m_app);
        m_app.setMainWindow(window.get());
        host::installHelp(*window, m_app);
        keydriving::showActive(*window);
    }
    ~HostSession() {
        // The application must let go of the window pointer before the window is destroyed.
        m_app.setMainWindow(nullptr);
        window.reset();
        // The add-ons are unloaded while the callback and the database behind it still exist.
        addons->unloadAll();
        addons.reset();
        callback = {};
        db.reset();
    }

    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> callback;
    std::unique_ptr<host::AddonHost> addons;
    std::unique_ptr<host::MainWindow> window;

private:
    host::HostApplication& m_app;
};

class Accessibility : public ::testing::Test {
protected:
    Accessibility() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        testsupport::clearSettings();
        tavik::setdocumentsfolderoverride(dir.path());
        platform::word::setOpenMergedDocuments(false);
        platform::RegIniFile(tavik::kSettingsKey)
            .writeString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"),
                         QStringLiteral("29.01.2027"));
        host::createDemoClass(dir.file(QStringLiteral("demo.sqlite")));
        tavik::templateslots::presetShippedTemplates();
        // QFile::copy creates no folders, so the target folder has to be there first.
        QDir().mkpath(tavik::getdocpath());
        QFile::copy(testsupport::sourcePath(QStringLiteral("host/tests/data/schulbuero-3b.csv")),
                    QDir(tavik::getdocpath()).filePath(QStringLiteral("schulbuero-3b.csv")));
    }
    // Runs while `dir` still exists, so the override stops naming the test's folder before that
    // member is destroyed.
    ~Accessibility() override { tavik::setdocumentsfolderoverride(QString()); }

    void TearDown() override { modals.verify(); }

    static QAction* action(QWidget& window, const char* name) {
        auto* a = window.findChild<QAction*>(QString::fromLatin1(name));
        if (!a)
            ADD_FAILURE() << "no action " << name;
        // ADD_FAILURE does not end the test, so a missing action comes back as null.
        return a;
    }

    // The faults of `window`, one per line, headed by the row's name.
    static std::string faultsOf(const QString& row, QWidget* window) {
        // Two faults a and b in row "Hilfe" give "Hilfe:", then each indented on its own line; no
        // faults give an empty string, which callers test for.
        const QStringList faults = testsupport::accessibilityFaults(window);
        return faults.isEmpty()
                   ? std::string()
                   : (row + QStringLiteral(":\n  ") + faults.join(QStringLiteral("\n  "))).toStdString();
    }

    // Declared first and so destroyed last, after `app` and `modals`.
    testsupport::TempDir dir;
    host::HostApplication app;
    testsupport::ModalExpectations modals;
};

} // namespace AccessibilityFixture
