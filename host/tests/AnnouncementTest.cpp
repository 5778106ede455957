// The teacher's way by keys alone with a screen reader listening: the result of each step is
// announced. Runs on an X display with the AT-SPI accessibility bus (with-accessibility-bus.sh),
// the only way Qt sends its accessibility events; an update handler catches them in the process.
#include "host/tests/AccessibilityFixture.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/UserActions.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using AccessibilityFixture::Accessibility;
using AccessibilityFixture::HostSession;
using testsupport::child;

namespace {

// The display, the accessibility bus and the dialogs answer late on a busy machine: a wait here
// guards against a hang, it does not measure speed.
bool waitLong(std::function<bool()> done) {
    return testsupport::waitUntil(std::move(done), std::chrono::seconds(30));
}

// The teacher's way by keys alone, with a screen reader listening: the pupils from the school
// office's text file (the file name typed, Enter), then the report data workbook and the
// reports (Enter through the check and the template); each result is announced as an alert, and
// the window with the merged reports takes the focus.
TEST_F(Accessibility, ImportAndReportsByKeysAloneAnnounceEachResult) {
    TAVIK_SKIP_ON_WINDOWS(
        "Qt's accessibility comes on on Windows only for a UI Automation client of the "
        "windows platform on a display; under Wine the tests run offscreen, where Qt has "
        "none (the names and roles are checked offscreen by the other Accessibility tests)");
    // Qt tells a screen reader anything only while one listens: the accessibility bus of AT-SPI
    // that the test's script starts turns it on.
    ASSERT_TRUE(waitLong([] { return QAccessible::isActive(); }))
        << "Qt's accessibility is off: run this test with host/tests/with-accessibility-bus.sh "
           "(packages xvfb, dbus, at-spi2-core)";
    testsupport::AccessibleEventLog log;
    HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
    host::MainWindow& window = *session.window;
    const int before = window.pupilView()->model()->rowCount();
    const auto menu = [&](Qt::Key menuKey, Qt::Key entryKey, const char* menuName) {
        auto* m = window.findChild<QMenu*>(QString::fromLatin1(menuName));
        ASSERT_NE(m, nullptr);
        keydriving::press(window, menuKey, Qt::AltModifier);
        ASSERT_TRUE(waitLong([&] { return m->isVisible(); }));
        QTest::keyClick(m, entryKey);
    };
    const auto type = [](const QString& text) { testsupport::typeKeys(QApplication::focusWidget(), text); };

    // The text import: the focus starts in the file name's box.
    modals.expect(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        // Under a window manager the dialog becomes the active window a moment after it shows.
        ASSERT_TRUE(waitLong([] {
            return keydriving::focusName(QApplication::focusWidget()) == QStringLiteral("Importdatei.edit");
        })) << keydriving::focusName(QApplication::focusWidget()).toStdString();
        type(QDir(tavik::getdocpath()).filePath(QStringLiteral("schulbuero-3b.csv")));
        ASSERT_TRUE(waitLong([&] { return child<QPushButton>(form, "OkBtn")->isEnabled(); }));
        keydriving::press(*form, Qt::Key_Return);
    });
    menu(Qt::Key_A, Qt::Key_T, "MenuAustausch");
    modals.verify();
    ASSERT_EQ(window.pupilView()->model()->rowCount(), before + 25);
    QStringList alerts = log.alerts();
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_TRUE(
        alerts.constLast().startsWith(QStringLiteral("Import beendet: 25 Schülerinnen und Schüler angefügt")))
        << alerts.join(u'|').toStdString();
    // An alert with the text becomes visible (what Orca speaks; AT-SPI passes no alert events on).
    const auto alertShown = [&](const QString& text) {
        for (const auto& e : log.entries())
            if (e.type == QAccessible::ObjectShow && e.role == QAccessible::AlertMessage &&
                e.name.startsWith(text))
                return true;
        return false;
    };
    EXPECT_TRUE(alertShown(QStringLiteral("Import beendet: 25 Schülerinnen und Schüler angefügt")));
    // The bar that shows it is a status bar to a screen reader, and its name says it.
    bool statusNamed = false;
    for (const auto& e : log.entries())
        statusNamed |= e.type == QAccessible::NameChanged && e.role == QAccessible::StatusBar &&
                       e.name.startsWith(QStringLiteral("Import beendet"));
    EXPECT_TRUE(statusNamed);
    keydriving::showActive(window);

    // The report data workbook, the check before printing, the template, the merged reports.
    log.clear();
    bool resultShown = false;
    QString resultFocus;
    modals.expect(QStringLiteral("fexcel"), [&](QWidget* form) {
        keydriving::press(*form, Qt::Key_E, Qt::AltModifier); // &Excel Datei
        // Under a window manager the dialog becomes the active window a moment after it shows.
        ASSERT_TRUE(waitLong([] {
            return keydriving::focusName(QApplication::focusWidget()) == QStringLiteral("Excelfile.edit");
        })) << keydriving::focusName(QApplication::focusWidget()).toStdString();
        type(QStringLiteral("Zeugnisse 3b"));
        modals.expect(QStringLiteral("Meldung"),
                      [&](QWidget* check) { keydriving::press(*check, Qt::Key_Return); });
        modals.expect(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
            modals.expect(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
                resultShown = true;
                QWidget* focus = QApplication::focusWidget();
                resultFocus = where->isAncestorOf(focus) ? keydriving::focusName(focus) : QString();
                keydriving::press(*where, Qt::Key_Escape);
            });
            keydriving::press(*gen, Qt::Key_Return);
        });
        keydriving::press(*form, Qt::Key_Return);
        if (form->isVisible())
            keydriving::press(*form, Qt::Key_Escape);
    });
    menu(Qt::Key_A, Qt::Key_Z, "MenuAustausch");
    modals.verify();
    alerts = log.alerts();
    EXPECT_TRUE(alerts.contains(QStringLiteral("Excel - Erzeugung beendet")))
        << alerts.join(u'|').toStdString();
    EXPECT_TRUE(alertShown(QStringLiteral("Excel - Erzeugung beendet")));
    ASSERT_TRUE(resultShown);
    // The focus is in the window with the merged reports.
    EXPECT_FALSE(resultFocus.isEmpty());
}

} // namespace
