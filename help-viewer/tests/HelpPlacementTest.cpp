// Where the help window opens and how it closes: a useful size centred on the window that asked,
// always on the screen, and Escape.
#include "dialog-frames/tests/KeyDriving.h"
#include "help-viewer/core/HelpLayout.h"
#include "help-viewer/lxhilfemain.h"
#include "help-viewer/tests/HelpFixture.h"
#include "platform/registry/Registry.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <gtest/gtest.h>

using lxhilfe::placeOnScreen;
using lxhilfe::WindowPlacement;

namespace {

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Writes a place in the form the window stores it: Xpos and Ypos are the outer position with the
// frame, Width and Height the size without it.
void storePlace(const QRect& place) {
    platform::RegIniFile ini(TLXHelp::geometryKeyPath());
    ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Xpos"), place.x());
    ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Ypos"), place.y());
    ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Width"), place.width());
    ini.writeInteger(QStringLiteral("LXHilfe"), QStringLiteral("Height"), place.height());
}

// A stored place takes precedence over centring on the owner, so each test has to start with empty
// settings.
class HelpPlacement : public ::testing::Test {
protected:
    void SetUp() override { testsupport::clearSettings(); }
};

} // namespace

// The result joins the outer top left corner with the inner size, and the frame is added for the
// fit. First case: the owner's centre is (600, 500) and the outer size 800 x 630, which gives 600
// - 400 = 200 and 500 - 315 = 185.
TEST(HelpLayout, PlacesTheWindowInsideTheScreenItIsShownOn) {
    const QSize frame(0, 30);
    // A 1600 x 1000 screen at a scale of 2 leaves 800 x 500 (less a panel) to the window.
    const QRect scaled(0, 0, 800, 470);
    const QRect wide(0, 0, 1920, 1050);
    // This screen does not start at x 0. A stored x of 3000 has to end at 1920 + 1280 - 640 =
    // 2560, which a calculation from the width alone would miss.
    const QRect rightMonitor(1920, 0, 1280, 1024);
    const struct {
        const char* name;
        std::optional<WindowPlacement> stored;
        QRect owner, screen, expected;
    } cases[] = {
        {"centred on the owner", {}, {100, 100, 1000, 800}, wide, {200, 185, 800, 600}},
        {"owner at the edge", {}, {1500, 700, 400, 300}, wide, {1120, 420, 800, 600}},
        {"no owner: screen centre", {}, {}, wide, {560, 210, 800, 600}},
        {"scaled screen", {}, {0, 0, 800, 470}, scaled, {0, 0, 800, 440}},
        {"stored fits", WindowPlacement{{50, 60}, {640, 480}}, {}, wide, {50, 60, 640, 480}},
        {"stored beyond the right",
         WindowPlacement{{1700, 900}, {640, 480}},
         {},
         wide,
         {1280, 540, 640, 480}},
        {"stored larger than the screen",
         WindowPlacement{{-50, -20}, {3000, 2000}},
         {},
         scaled,
         {0, 0, 800, 440}},
        {"stored on the right monitor",
         WindowPlacement{{3000, 900}, {640, 480}},
         {},
         rightMonitor,
         {2560, 514, 640, 480}},
    };
    for (const auto& c : cases) {
        // A null pointer means that no place is stored; an empty owner rectangle means that no
        // window asked.
        const QRect placed = placeOnScreen(c.stored ? &*c.stored : nullptr, c.owner, c.screen,
                                           lxhilfe::usefulHelpSize(), frame);
        EXPECT_EQ(placed, c.expected) << c.name;
        // Holds for stored and centred places alike: the window including its 30 pixel title fits
        // the screen completely.
        EXPECT_TRUE(c.screen.contains(QRect(placed.topLeft(), placed.size() + frame))) << c.name;
    }
}

TEST_F(HelpPlacement, OpensAtAUsefulSizeCentredOnTheAskingWindow) {
    QMainWindow owner;
    owner.setGeometry(150, 200, 500, 400);
    owner.show();
    // The help window becomes a child of the owner. Declared after it, it is destroyed first, so
    // the owner never tries to delete an object on the stack.
    TLXHelp help(&owner);
    help.setpath(fixtureFolder());
    help.executeurl(QStringLiteral("start.html"));
    ASSERT_TRUE(help.isVisible());
    const QRect screen = available();
    const QRect outer = help.frameGeometry();
    // As large as a page needs, as far as the (800 x 800) test screen allows.
    EXPECT_EQ(help.height(), 600);
    EXPECT_GE(help.width(), 700);
    EXPECT_TRUE(screen.contains(outer))
        << outer.x() << ',' << outer.y() << ' ' << outer.width() << 'x' << outer.height();
    // The owner's middle lies near y 400, where 600 pixels fit the screen without being shifted.
    // The tolerance leaves room for window frames.
    EXPECT_LE(std::abs(outer.center().y() - owner.frameGeometry().center().y()), 40);
}

TEST_F(HelpPlacement, AStoredPlaceOffTheScreenComesBackOnIt) {
    storePlace({700, 650, 600, 300}); // right and bottom edge beyond the 800 x 800 screen
    TLXHelp help;
    help.setpath(fixtureFolder());
    help.executeurl(QStringLiteral("start.html"));
    // The stored size fits the screen, so just the position may change; without a frame it would
    // move to (200, 500).
    EXPECT_EQ(help.size(), QSize(600, 300));
    EXPECT_TRUE(available().contains(help.frameGeometry()));
}

TEST_F(HelpPlacement, EscapeClosesTheWindowAndItsPlaceIsKept) {
    {
        TLXHelp help;
        help.setpath(fixtureFolder());
        help.executeurl(QStringLiteral("start.html"));
        ASSERT_TRUE(keydriving::showActive(help));
        // Moved after the page request, because that request places the window itself.
        help.move(40, 30);
        help.resize(700, 500);
        keydriving::press(help, Qt::Key_Escape);
        EXPECT_FALSE(help.isVisible());
    }
    // The first window had to be destroyed before this one is made, since the place is written on
    // destruction and not on hiding.
    TLXHelp again;
    again.setpath(fixtureFolder());
    again.executeurl(QStringLiteral("start.html"));
    EXPECT_EQ(QRect(again.pos(), again.size()), QRect(40, 30, 700, 500));
}
