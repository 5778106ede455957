// The help window as a screen reader and a keyboard user find it: a window holding a document
// named by the page's title whose links are its children, the buttons below it in the tab
// order, Escape closing it.
#include "dialog-frames/tests/KeyDriving.h"
#include "help-viewer/lxhilfemain.h"
#include "help-viewer/tests/HelpFixture.h"
#include "testsupport/gui/AccessibilityAudit.h"
#include "testsupport/gui/UserActions.h"

#include <QAccessible>
#include <QFileInfo>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

class HelpAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSettings();
        help.setpath(fixtureFolder());
        help.executeurl(QStringLiteral("start.html"));
        ASSERT_TRUE(keydriving::showActive(help));
    }
    TLXHelp help;
};

TEST_F(HelpAccessibility, ThePageIsADocumentWithItsLinks) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&help);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(help.browser());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Start"));
    ASSERT_NE(page->textInterface(), nullptr);
    EXPECT_TRUE(page->textInterface()
                    ->text(0, page->textInterface()->characterCount())
                    .contains(QStringLiteral("Startseite")));
    ASSERT_EQ(page->childCount(), 1);
    QAccessibleInterface* link = page->child(0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("Weiter zu Seite 2"));
    EXPECT_EQ(link->parent(), page);
    EXPECT_EQ(page->indexOfChild(link), 0);
    EXPECT_FALSE(link->rect().isEmpty());

    // Pressing the link as a screen reader does follows it; the new page has its own links.
    ASSERT_NE(link->actionInterface(), nullptr);
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(QFileInfo(help.browser()->source().toLocalFile()).fileName(), QStringLiteral("seite2.html"));
    page = QAccessible::queryAccessibleInterface(help.browser());
    EXPECT_NE(page->text(QAccessible::Name), QStringLiteral("Start"));
    for (int i = 0; i < page->childCount(); ++i)
        EXPECT_FALSE(page->child(i)->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(testsupport::accessibilityFaults(&help), QStringList());
}

// Tab goes over the page's link to Zurück, Startseite, Vor and Schließen and back to the page;
// Escape closes the window wherever the focus is.
TEST_F(HelpAccessibility, TabReachesTheButtonsAndEscapeCloses) {
    // The page keeps Tab while it moves from link to link; a stop there is one entry.
    help.browser()->setFocus(Qt::TabFocusReason);
    QStringList visited{keydriving::focusName(QApplication::focusWidget())};
    for (int i = 0; i < 12 && visited.size() < 6; ++i) {
        keydriving::press(help, Qt::Key_Tab);
        const QString now = keydriving::focusName(QApplication::focusWidget());
        if (now != visited.back())
            visited << now;
    }
    EXPECT_EQ(visited, (QStringList{QStringLiteral("Helpbrowser"), QStringLiteral("Gehe_Zurueck"),
                                    QStringLiteral("Homebtn"), QStringLiteral("Gehe_vor"),
                                    QStringLiteral("Closebutton"), QStringLiteral("Helpbrowser")}))
        << visited.join(u',').toStdString();
    testsupport::child<QWidget>(&help, "Homebtn")->setFocus(Qt::TabFocusReason);
    keydriving::press(help, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

} // namespace
