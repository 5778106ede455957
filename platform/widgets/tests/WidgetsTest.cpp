#include "platform/core/Error.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "platform/widgets/SpinEdit.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"
#include "testsupport/gui/UserActions.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

TEST(FormSize, ClampToScreenKeepsTheWindowVisible) {
    const QRect screen(0, 0, 800, 800);
    const struct {
        QRect wanted, expected;
    } cases[] = {
        {{10, 20, 300, 200}, {10, 20, 300, 200}},     // fits
        {{700, 700, 300, 200}, {500, 600, 300, 200}}, // off the bottom right
        {{-50, -20, 300, 200}, {0, 0, 300, 200}},     // off the top left
        {{100, 100, 2000, 1500}, {0, 0, 800, 800}},   // larger than the screen
    };
    for (const auto& c : cases)
        EXPECT_EQ(clampToScreen(c.wanted, screen), c.expected);
}

TEST(FormSize, SavesUnderFormsKeyAndRestoresClamped) {
    testsupport::clearSettings();
    QDialog dialog;
    dialog.setGeometry(40, 50, 300, 200);
    FormSize("frmexport").save(&dialog);
    auto key = RegistryKey::open("Software\\ZADozu\\Tavikorellan\\Forms\\frmexport", false);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->readInteger("Width"), 300);

    QDialog other;
    ASSERT_TRUE(FormSize("frmexport").restore(&other));
    EXPECT_EQ(other.geometry(), QRect(40, 50, 300, 200));

    key->writeInteger("Left", 5000);
    ASSERT_TRUE(FormSize("frmexport").restore(&other));
    EXPECT_LE(other.geometry().right(), 800);
    EXPECT_FALSE(FormSize("nie gespeichert").restore(&other));
}

TEST(DateEdit, ClearedTextTrimsToPointsAndDateIsInvalid) {
    DateEdit edit;
    edit.setDate(QDate(2016, 3, 15));
    EXPECT_EQ(edit.text(), "15.03.2016");
    EXPECT_EQ(edit.date(), QDate(2016, 3, 15));
    edit.clear();
    EXPECT_EQ(edit.text().trimmed(), ".  .");
    EXPECT_FALSE(edit.date().isValid());
}

namespace {

// A date field in a window of its own, shown and active, beside a field that holds the focus
// first, so that a click or Tab enters the date field as a user does.
struct DateWindow {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    DateEdit* date = new DateEdit(&window);

    DateWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        date->setObjectName(QStringLiteral("dd"));
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }
    void leave() { before->setFocus(); }
    // A click into the field `x` pixels from its left edge.
    void clickAt(int x) {
        QLineEdit* edit = date->lineEdit();
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, edit->height() / 2));
    }
};

} // namespace

// Digits typed after entering the field fill the date from its first position, wherever the
// click put the cursor; the field was showing another date.
TEST(DateEdit, TypedDigitsFillTheDateFromItsStartWhereverTheClickLands) {
    DateWindow w;
    const int width = w.date->lineEdit()->width();
    for (const int x : {2, width / 4, width / 2, width - 3}) {
        w.date->setDate(QDate(2027, 1, 3));
        w.leave();
        w.clickAt(x);
        ASSERT_TRUE(w.date->lineEdit()->hasFocus()) << x;
        testsupport::typeKeys(w.date->lineEdit(), QStringLiteral("05022027"));
        EXPECT_EQ(w.date->text(), QStringLiteral("05.02.2027")) << "click at " << x;
        EXPECT_EQ(w.date->date(), QDate(2027, 2, 5));
        // Another click into the field, which has the focus now: afresh again.
        w.clickAt(width - 3 - x / 2);
        testsupport::typeKeys(w.date->lineEdit(), QStringLiteral("06022027"));
        EXPECT_EQ(w.date->date(), QDate(2027, 2, 6)) << "second click at " << x;
    }
    // Entered with Tab, the same.
    w.date->setDate(QDate(2027, 1, 3));
    w.leave();
    QTest::keyClick(w.before, Qt::Key_Tab);
    ASSERT_TRUE(w.date->lineEdit()->hasFocus());
    testsupport::typeKeys(w.date->lineEdit(), QStringLiteral("15032026"));
    EXPECT_EQ(w.date->date(), QDate(2026, 3, 15));
}

// After the click a cursor or deleting key places the cursor for a correction in place.
TEST(DateEdit, ACursorKeyAfterTheClickCorrectsInPlace) {
    DateWindow w;
    w.date->setDate(QDate(2027, 2, 5));
    w.leave();
    w.clickAt(2);
    QTest::keyClick(w.date->lineEdit(), Qt::Key_End);
    QTest::keyClick(w.date->lineEdit(), Qt::Key_Backspace);
    testsupport::typeKeys(w.date->lineEdit(), QStringLiteral("8"));
    EXPECT_EQ(w.date->date(), QDate(2028, 2, 5));

    // Back from another window, the correction goes on where it was.
    QTest::keyClick(w.date->lineEdit(), Qt::Key_Left);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
    ASSERT_TRUE(w.date->lineEdit()->hasFocus());
    testsupport::typeKeys(w.date->lineEdit(), QStringLiteral("7"));
    EXPECT_EQ(w.date->date(), QDate(2027, 2, 5)) << w.date->text().toStdString();

    // A click into the field that has the focus starts afresh, Home then edits in place.
    w.clickAt(2);
    QTest::keyClick(w.date->lineEdit(), Qt::Key_Home);
    testsupport::typeKeys(w.date->lineEdit(), QStringLiteral("2"));
    EXPECT_EQ(w.date->date(), QDate(2027, 2, 25));
}

TEST(DateEdit, OnlyADateThatExistsOrNothingIsAcceptable) {
    DateWindow w;
    const struct {
        QString typed;
        bool acceptable;
    } cases[] = {
        {QStringLiteral("05022027"), true},  {QStringLiteral("29022028"), true},
        {QStringLiteral("31022027"), false}, {QStringLiteral("29022027"), false},
        {QStringLiteral("00502202"), false}, {QStringLiteral("0502"), false},
        {QStringLiteral("05022"), false},    {QStringLiteral("13132027"), false},
    };
    for (const auto& c : cases) {
        w.date->setDate(QDate(2027, 1, 3));
        w.leave();
        w.clickAt(2);
        testsupport::typeKeys(w.date->lineEdit(), c.typed);
        EXPECT_EQ(w.date->hasAcceptableInput(), c.acceptable) << c.typed.toStdString();
        if (c.acceptable) {
            EXPECT_NO_THROW(w.date->checkDate(QStringLiteral("Datum")));
            continue;
        }
        try {
            w.date->checkDate(QStringLiteral("Datum"));
            ADD_FAILURE() << "accepted " << c.typed.toStdString();
        } catch (const platform::Error& e) {
            EXPECT_TRUE(
                e.message().startsWith(QStringLiteral("Im Feld „Datum“ steht kein gültiges Datum: „%1“.")
                                           .arg(w.date->text().trimmed())))
                << e.message().toStdString();
        }
    }
    // Cleared by keys, the field is acceptable: it means "no date".
    w.clickAt(2);
    QTest::keyClick(w.date->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.date->lineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(w.date->isCleared());
    EXPECT_TRUE(w.date->hasAcceptableInput());
    EXPECT_EQ(w.date->text().trimmed(), QStringLiteral(".  ."));
    EXPECT_FALSE(w.date->date().isValid());
}

TEST(FileNameEdit, FiltersAndDefaultExtension) {
    const struct {
        QString in, out;
    } filters[] = {
        {"Textdateien (*.csv)|*.csv", "Textdateien (*.csv)"},
        {"Excel Dateien (*.xls?)|*.xlsx;*.xlsm", "Excel Dateien (*.xlsx *.xlsm)"},
        {"Excel (*.xlsx)|*.xlsx|Alle|*.*", "Excel (*.xlsx);;Alle (*.*)"},
        {"Bilder (*.png)", "Bilder (*.png)"},
    };
    for (const auto& f : filters)
        EXPECT_EQ(FileNameEdit::toQtFilter(f.in), f.out);
    EXPECT_EQ(FileNameEdit::withDefaultExt("/tmp/a", "CSV"), "/tmp/a.csv");
    EXPECT_EQ(FileNameEdit::withDefaultExt("/tmp/a.txt", "csv"), "/tmp/a.txt");
    EXPECT_EQ(FileNameEdit::withDefaultExt("", "csv"), "");
}

TEST(FileNameEdit, BrowseDialogSetsTheName) {
    testsupport::TempDir dir;
    FileNameEdit edit;
    edit.setInitialDir(dir.path());
    edit.setDialogKind(FileNameEdit::DialogKind::Save);
    edit.setFilter("Textdateien (*.csv)|*.csv");
    edit.setDefaultExt("csv");
    QString after;
    QObject::connect(&edit, &FileNameEdit::afterDialog, [&](const QString& n) { after = n; });
    testsupport::ModalExpectations modals;
    modals.expect(QStringLiteral("FileDialog"), [](QWidget* w) {
        auto* line = testsupport::child<QLineEdit>(w, "fileNameEdit");
        testsupport::typeKeys(line, QStringLiteral("export"));
        QTest::keyClick(line, Qt::Key_Return);
    });
    EXPECT_TRUE(edit.browse());
    // As the user reads it: with the system's separators.
    EXPECT_EQ(edit.fileName(), QDir::toNativeSeparators(dir.file("export.csv")));
    EXPECT_EQ(after, edit.fileName());
}

TEST(SpinEdit, HasNoBounds) {
    SpinEdit spin;
    spin.setValue(std::numeric_limits<int>::max());
    EXPECT_EQ(spin.value(), std::numeric_limits<int>::max());
    spin.setValue(-100000);
    EXPECT_EQ(spin.value(), -100000);
}
