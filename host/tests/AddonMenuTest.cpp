// The "Austausch" menu with the real add-ons: reached with Alt and a letter, and an import's
// report shown in the status bar once its window has closed.
#include "addon-base/tavikfiles.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/FileNameEdit.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class AddonMenu : public ::testing::Test {
protected:
    AddonMenu()
        : db((host::createDemoClass(dir.file("demo.sqlite")),
              host::ClassDatabase::open(dir.file("demo.sqlite"), false))),
          cb(new host::HostCallback(*db, platform::AppStyler::office2013Gray())),
          addons(QStringLiteral(TAVIK_ADDON_BUILD_DIR), app, cb.get()), window(*db, addons, app) {
        testsupport::clearSettings();
        tavik::setdocumentsfolderoverride(dir.path());
        app.setMainWindow(&window);
    }
    ~AddonMenu() override {
        app.setMainWindow(nullptr);
        tavik::setdocumentsfolderoverride(QString());
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> cb;
    host::HostApplication app;
    host::AddonHost addons;
    host::MainWindow window;
};

} // namespace

TEST_F(AddonMenu, EveryEntryHasItsOwnLetterAndTheTextImportReportsInTheStatusBar) {
    auto* menu = window.findChild<QMenu*>(QStringLiteral("MenuAustausch"));
    ASSERT_NE(menu, nullptr);
    QString letters;
    for (QAction* action : menu->actions()) {
        const qsizetype amp = action->text().indexOf(u'&');
        ASSERT_GE(amp, 0) << action->text().toStdString();
        letters += action->text().at(amp + 1).toLower();
    }
    EXPECT_EQ(letters, QStringLiteral("eizat"));

    const QString file = dir.file("neu.csv");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("Name;Vorname\r\nNeu;Anna\r\n\r\nNeu;Ben\r\n");
    out.close();

    ASSERT_TRUE(keydriving::showActive(window));
    bool shown = false;
    testsupport::ModalExpectations modals;
    modals.expect(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        shown = true;
        EXPECT_EQ(form->objectName(), QStringLiteral("Asciiimport"));
        ASSERT_TRUE(keydriving::showActive(*form));
        auto* field = form->findChild<platform::FileNameEdit*>(QStringLiteral("Importdatei"));
        field->setFileName(file);
        form->findChild<QToolButton*>(QStringLiteral("Uebereinstimmung"))->click();
        field->setFocus();
        keydriving::press(*form, Qt::Key_Return);
        EXPECT_FALSE(form->isVisible());
    });
    // Alt+A opens the menu, T chooses "Text Import ...".
    keydriving::press(window, Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_T);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shown && !window.statusBar()->currentMessage().isEmpty(); }));
    EXPECT_EQ(
        window.statusBar()->currentMessage(),
        QStringLiteral("Import beendet: 2 Schülerinnen und Schüler angefügt, 1 leere Zeile ausgelassen."));
    EXPECT_EQ(window.pupilView()->model()->rowCount(), 27);
}
