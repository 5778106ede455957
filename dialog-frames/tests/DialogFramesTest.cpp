#include "dialog-frames/ButtonPlacement.h"
#include "dialog-frames/MetroOkCancelHelpdlg.h"
#include "dialog-frames/MetroStartClosedlg.h"
#include "platform/core/Error.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/RecordingApplication.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace dialogframes;

namespace {

using testsupport::RecordingApplication;

class WorkingDialog : public TMetroOkCancel {
public:
    using TMetroOkCancel::TMetroOkCancel;
    bool working = false;

protected:
    bool mayClose() const override { return !working; }
};

// The timer has to be queued before exec(), which blocks until the dialog ends. Capturing by
// reference works because this call is still waiting in exec() when the timer fires.
int execWith(QDialog& dialog, const std::function<void()>& whileShown) {
    QTimer::singleShot(0, &dialog, [&] {
        whileShown();
        // Skipped once the steps have closed the dialog: a second done() would replace the result
        // they produced.
        if (dialog.isVisible())
            dialog.done(99);
    });
    return dialog.exec();
}

} // namespace

TEST(ButtonPlacement, TwoAndThreeButtonLayouts) {
    // The pair takes 97 + 20 + 97 = 214, so 400 gives 200 - 107 = 93 and 93 + 117 = 210. Halves
    // are cut to whole pixels, hence the same result for 401. A bar that is too narrow gives a
    // negative x: 50 - 107 = -57.
    const struct {
        int width, left, right;
    } two[] = {{400, 93, 210}, {401, 93, 210}, {440, 113, 230}, {100, -57, 60}};
    for (const auto& c : two) {
        const auto [l, r] = placeTwoButtons(c.width, 97);
        EXPECT_EQ(l, c.left) << c.width;
        EXPECT_EQ(r, c.right) << c.width;
    }
    // 440 gives 220 - 174 = 46, then 46 + 97 + 20 = 163 and 163 + 96 + 20 = 279.
    const struct {
        int width, ok, cancel, help;
    } three[] = {{440, 46, 163, 279}, {441, 46, 163, 279}, {600, 126, 243, 359}};
    for (const auto& c : three) {
        const auto p = placeThreeButtons(c.width, 97, 96, 96);
        EXPECT_EQ(p[0], c.ok) << c.width;
        EXPECT_EQ(p[1], c.cancel) << c.width;
        EXPECT_EQ(p[2], c.help) << c.width;
    }
}

TEST(DialogFrames, ButtonsArePlacedWhenThePanelIsResized) {
    RecordingApplication app;
    TMetroOkCancelHelp dialog(app);
    dialog.resize(440, 321);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.OkBtn()->x(), 46);
    EXPECT_EQ(dialog.Cancelbtn()->x(), 163);
    EXPECT_EQ(dialog.Helpbtn()->x(), 279);
    dialog.resize(400, 321);
    QCoreApplication::processEvents();
    // 200 - 174 = 26: each half is cut separately, whereas (400 - 349) / 2 would give 25.
    EXPECT_EQ(dialog.OkBtn()->x(), 400 / 2 - 349 / 2);
    EXPECT_EQ(dialog.OkBtn()->text(), "&Ok");
    EXPECT_EQ(dialog.Cancelbtn()->text(), "A&bbruch");
    EXPECT_FALSE(dialog.Helpbtn()->icon().isNull());
}

TEST(DialogFrames, EscapeEndsEveryFrameLikeItsCloseOrCancelButton) {
    RecordingApplication app;
    TMetroOkCancel okCancel(app);
    EXPECT_EQ(execWith(okCancel, [&] { QTest::keyClick(&okCancel, Qt::Key_Escape); }), mrCancel);

    TMetroStartClosedialog startClose(app);
    EXPECT_EQ(execWith(startClose, [&] { QTest::keyClick(&startClose, Qt::Key_Escape); }), mrClose);
    EXPECT_EQ(execWith(startClose, [&] { startClose.Closebtn()->click(); }), mrClose);
    EXPECT_EQ(startClose.Startbtn()->text(), "Starten");
}

TEST(DialogFrames, AWorkingDialogCannotBeClosedByAnyRoute) {
    RecordingApplication app;
    WorkingDialog dialog(app);
    const int result = execWith(dialog, [&] {
        dialog.working = true;
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.reject();
        dialog.close();
        // This click calls done() directly and not reject(), so the refusal has to hold on that
        // path too.
        dialog.Cancelbtn()->click();
        EXPECT_TRUE(dialog.isVisible());
        // Without this the closing done(99) would be refused as well and exec() would not return.
        dialog.working = false;
    });
    EXPECT_EQ(result, 99);
}

TEST(DialogFrames, ErrorInAHandlerGoesToTheApplicationAndTheDialogStaysUsable) {
    RecordingApplication app;
    TMetroStartClosedialog dialog(app);
    int clicks = 0;
    dialog.connectGuarded(dialog.Startbtn(), &QPushButton::clicked, [&] {
        ++clicks;
        throw platform::Error("Das ging schief.", "detail");
    });
    const int result = execWith(dialog, [&] {
        dialog.Startbtn()->click();
        // The second click shows that the first error left the connection and the button working.
        dialog.Startbtn()->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.Closebtn()->click();
    });
    EXPECT_EQ(result, mrClose);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(app.errors.size(), 2);
    EXPECT_TRUE(app.errors.first().contains("Das ging schief."));
}

TEST(DialogFrames, HelpButtonAsksTheApplicationForTheHelpContext) {
    RecordingApplication app;
    TMetroOkCancelHelp dialog(app);
    dialog.setHelpContext(5);
    dialog.Helpbtn()->click();
    EXPECT_EQ(app.helpRequests, QList<int>{5});
}

// F1 wherever the focus is, and the start/close frame's Hilfe button once there is a help
// context; without one, F1 asks for nothing and the button stays away.
TEST(DialogFrames, F1AndTheStartFramesHelpButtonOpenTheDialogsOwnHelpPage) {
    RecordingApplication app;
    TMetroStartClosedialog start(app);
    auto* field = new QLineEdit(&start);
    static_cast<QVBoxLayout*>(start.layout())->insertWidget(0, field);
    execWith(start, [&] {
        EXPECT_FALSE(start.Helpbtn()->isVisible());
        start.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&start));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
    });
    EXPECT_TRUE(app.helpRequests.isEmpty());

    start.setHelpContext(21);
    execWith(start, [&] {
        EXPECT_TRUE(start.Helpbtn()->isVisible());
        start.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&start));
        EXPECT_EQ(start.Helpbtn()->text(), QStringLiteral("&Hilfe"));
        // The three buttons stand side by side, none over another.
        EXPECT_LT(start.Startbtn()->geometry().right(), start.Closebtn()->x());
        EXPECT_LT(start.Closebtn()->geometry().right(), start.Helpbtn()->x());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        start.Helpbtn()->click();
    });
    EXPECT_EQ(app.helpRequests, (QList<int>{21, 21}));

    TMetroOkCancelHelp ok(app);
    ok.setHelpContext(5);
    execWith(ok, [&] {
        ok.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&ok));
        ok.OkBtn()->setFocus();
        QTest::keyClick(ok.OkBtn(), Qt::Key_F1);
    });
    EXPECT_EQ(app.helpRequests, (QList<int>{21, 21, 5}));
}
