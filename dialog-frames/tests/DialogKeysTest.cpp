// Enter and Escape on the frames, pressed on the widget that has the focus as a user presses them.
#include "dialog-frames/MetroOkCancelHelpdlg.h"
#include "dialog-frames/MetroStartClosedlg.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "platform/widgets/Application.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace dialogframes;

namespace {

// Swallows whatever reaches the application object, so these tests judge by start counts,
// visibility and modal results alone.
class QuietApplication : public platform::Application {
public:
    QWidget* dialogOwner() override { return nullptr; }
    void helpContext(int) override {}
    void handleException(const std::exception&) override {}
    void processMessages() override {}
    QString title() const override { return "Test"; }
};

// A start/close dialog with a one-line field, a list and a multi-line field, counting starts;
// `working` stands for work in progress (Start is off then, as in the add-ons).
class StartDialog : public TMetroStartClosedialog {
public:
    explicit StartDialog(platform::Application& app) : TMetroStartClosedialog(app) {
        auto* content = new QWidget(this);
        auto* column = new QVBoxLayout(content);
        line = new QLineEdit(content);
        list = new QListWidget(content);
        list->addItems({"a", "b"});
        notes = new QPlainTextEdit(content);
        column->addWidget(line);
        column->addWidget(list);
        column->addWidget(notes);
        // Index 0 puts the fields above the bottom bar. The cast is unchecked and relies on the
        // frame's layout being a QVBoxLayout.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, content);
        // Counting the signal rather than the key treats every way of pressing the button alike,
        // and a disabled button adds nothing.
        connect(Startbtn(), &QPushButton::clicked, this, [this] { ++starts; });
    }
    // The two keys are stopped in different places: Enter finds its button disabled, and Escape is
    // refused by mayClose() through `working`.
    void setWorking(bool on) {
        working = on;
        Startbtn()->setEnabled(!on);
        Closebtn()->setEnabled(!on);
    }

    QLineEdit* line;
    QListWidget* list;
    QPlainTextEdit* notes;
    int starts = 0;
    bool working = false;

protected:
    bool mayClose() const override { return !working; }
};

class OkDialog : public TMetroOkCancelHelp {
public:
    explicit OkDialog(platform::Application& app) : TMetroOkCancelHelp(app) {
        line = new QLineEdit(this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, line);
    }
    QLineEdit* line;
};

} // namespace

TEST(DialogKeys, EnterPressesTheDefaultButtonExceptInListsAndMultiLineFields) {
    QuietApplication app;
    StartDialog dialog(app);
    ASSERT_TRUE(keydriving::showActive(dialog));
    EXPECT_TRUE(dialog.Startbtn()->isDefault());

    // `starts` is the running total after each row, so the order of the rows matters: the line
    // edit raises it to 1 and 2, the list and the notes leave it at 2, and the focused button
    // makes it 3.
    const struct {
        QWidget* focus;
        Qt::Key key;
        int starts;
    } cases[] = {
        {dialog.line, Qt::Key_Return, 1},       {dialog.line, Qt::Key_Enter, 2},
        {dialog.list, Qt::Key_Return, 2},       {dialog.notes, Qt::Key_Return, 2},
        {dialog.Startbtn(), Qt::Key_Return, 3},
    };
    for (const auto& c : cases) {
        // press() sends the key to the widget that has the focus, so the focus must be moved
        // first.
        c.focus->setFocus();
        keydriving::press(dialog, c.key);
        EXPECT_EQ(dialog.starts, c.starts) << keydriving::focusName(c.focus).toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(dialog.notes->toPlainText(), "\n"); // the multi-line field took its Enter

    // While the dialog works, neither key does anything.
    dialog.setWorking(true);
    // The last case left the focus on the start button, which is disabled now. From the line edit,
    // Enter again takes the way to the default button and has to stop there.
    dialog.line->setFocus();
    keydriving::press(dialog, Qt::Key_Return);
    keydriving::press(dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.starts, 3);
    EXPECT_TRUE(dialog.isVisible());

    // A focused Schliessen answers Enter itself, and Escape closes as it does.
    dialog.setWorking(false);
    // This works only after setWorking(false), since a disabled button cannot take the focus.
    dialog.Closebtn()->setFocus();
    keydriving::press(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrClose);
    // Still 3: the focused button took the key, and the start button, although the frame's
    // default, was not pressed as well.
    EXPECT_EQ(dialog.starts, 3);

    ASSERT_TRUE(keydriving::showActive(dialog));
    // The list keeps Enter for itself but must let Escape through to the dialog.
    dialog.list->setFocus();
    keydriving::press(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrClose);
}

TEST(DialogKeys, EnterAcceptsAndEscapeCancelsTheOkFrames) {
    QuietApplication app;
    OkDialog dialog(app);
    ASSERT_TRUE(keydriving::showActive(dialog));
    EXPECT_TRUE(dialog.OkBtn()->isDefault());
    dialog.line->setFocus();
    keydriving::press(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrOk);

    // The same dialog is shown again and still holds mrOk from the first round, so the mrCancel
    // below can only come from this Escape.
    ASSERT_TRUE(keydriving::showActive(dialog));
    dialog.line->setFocus();
    keydriving::press(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), mrCancel);
}
