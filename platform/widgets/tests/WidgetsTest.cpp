#include "platform/registry/Registry.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "platform/widgets/SpinEdit.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"
#include "testsupport/gui/UserActions.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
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
    EXPECT_EQ(edit.fileName(), dir.file("export.csv"));
    EXPECT_EQ(after, edit.fileName());
}

TEST(SpinEdit, HasNoBounds) {
    SpinEdit spin;
    spin.setValue(std::numeric_limits<int>::max());
    EXPECT_EQ(spin.value(), std::numeric_limits<int>::max());
    spin.setValue(-100000);
    EXPECT_EQ(spin.value(), -100000);
}
