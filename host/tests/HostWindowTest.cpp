#include "dialog-frames/tests/KeyDriving.h"
#include "help-viewer/LXHilfewrapper.h"
#include "help-viewer/lxhilfemain.h"
#include "host/app/HostHelp.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "host/core/InstalledVersion.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/AppStyler.h"
#include "testsupport/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// The demo class in tavikhost's main window, with an empty add-on folder.
class HostWindow : public ::testing::Test {
protected:
    HostWindow()
        : db((host::createDemoClass(dir.file("demo.sqlite")),
              host::ClassDatabase::open(dir.file("demo.sqlite"), false))),
          cb(new host::HostCallback(*db, platform::AppStyler::office2013Gray())),
          addons(dir.path(), app, cb.get()), window(*db, addons, app) {
        app.setMainWindow(&window);
        window.show();
    }
    ~HostWindow() override {
        app.setHelpHandler({});
        app.setMainWindow(nullptr);
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> cb;
    host::HostApplication app;
    host::AddonHost addons;
    host::MainWindow window;
};

} // namespace

TEST_F(HostWindow, ShowsThePupilsAndMarksAddonsThatAreMissing) {
    EXPECT_EQ(window.pupilView()->model()->rowCount(), 25);
    auto* csv = window.findChild<QAction*>("tavikcsvimex_1");
    ASSERT_NE(csv, nullptr);
    EXPECT_FALSE(csv->isEnabled());
    EXPECT_TRUE(csv->text().contains("nicht installiert"));
}

TEST_F(HostWindow, HelpMenuAndHelpRequestsOpenTheRightPage) {
    TLxhelpwrapper* help = host::installHelp(window, app);

    window.findChild<QAction*>("HilfeInhalt")->trigger();
    ASSERT_NE(help->hilfe(), nullptr);
    EXPECT_TRUE(help->hilfe()->isVisible());
    EXPECT_TRUE(help->hilfe()->browser()->source().toLocalFile().endsWith("inhalt.html"))
        << help->hilfe()->browser()->source().toString().toStdString();

    // The pages share the help folder's style sheet.
    EXPECT_TRUE(help->hilfe()->browser()->document()->defaultStyleSheet().contains("h1"));
    // The help button of the text import asks the application object for context 5.
    app.helpContext(5);
    EXPECT_TRUE(help->hilfe()->browser()->source().toLocalFile().endsWith("csv_import.html"));
}

// F1 opens the part of the main window's page on the tab in front; F1 in the help window its own
// page.
TEST_F(HostWindow, F1OpensTheHelpOfTheTabInFrontAndInTheHelpWindowItsOwnPage) {
    TLxhelpwrapper* help = host::installHelp(window, app);
    ASSERT_TRUE(keydriving::showActive(window));
    const struct {
        int tab;
        const char* anchor;
    } cases[] = {{0, "schueler"}, {1, "noten"}, {2, "klasse"}};
    for (const auto& c : cases) {
        window.goToTab(c.tab);
        keydriving::showActive(window);
        keydriving::press(window, Qt::Key_F1);
        ASSERT_NE(help->hilfe(), nullptr);
        const QUrl shown = help->hilfe()->browser()->source();
        EXPECT_TRUE(shown.toLocalFile().endsWith("hauptfenster.html")) << shown.toString().toStdString();
        EXPECT_EQ(shown.fragment(), QString::fromLatin1(c.anchor)) << c.tab;
    }
    ASSERT_TRUE(keydriving::showActive(*help->hilfe()));
    help->hilfe()->browser()->setFocus();
    keydriving::press(*help->hilfe(), Qt::Key_F1);
    EXPECT_TRUE(help->hilfe()->browser()->source().toLocalFile().endsWith("hilfefenster.html"))
        << help->hilfe()->browser()->source().toString().toStdString();
}

TEST(InstalledVersion, RecordedWhereTheUpdaterReadsIt) {
    testsupport::clearSettings();
    host::recordInstalledVersion();
    auto key = platform::RegistryKey::open("Software\\ZADozu\\Tavikorellan", false);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->readString("Version"), host::programVersion());
    EXPECT_EQ(host::programVersion().count('.'), 3);
}
