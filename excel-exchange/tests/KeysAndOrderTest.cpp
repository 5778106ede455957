// The Excel windows driven by the keyboard alone (Tab follows the layout, Alt and a label's
// letter reach its field, Enter starts, Escape closes) and the place and size they keep.
#include "addon-base/tavikfiles.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/core/AddonModule.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostCallback.h"
#include "platform/data/Table.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class TestApplication : public platform::Application {
public:
    QWidget* dialogOwner() override { return nullptr; }
    void helpContext(int) override {}
    void handleException(const std::exception& e) override { errors << QString::fromUtf8(e.what()); }
    void processMessages() override { QCoreApplication::processEvents(); }
    QString title() const override { return "Testhost"; }
    QStringList errors;
};

template <class W> W* child(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class ExcelKeys : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSettings();
        tavik::setdocumentsfolderoverride(dir.path());
        host::createDemoClass(dir.file("demo.db"));
        db = host::ClassDatabase::open(dir.file("demo.db"), false);
        callback = tavik::InterfaceRef<tavik::Icallback>(new host::HostCallback(*db, platform::AppStyler()));
        addon = std::make_unique<host::AddonModule>(QStringLiteral(TAVIK_EXCEL_ADDON), application,
                                                    callback.get());
    }
    void TearDown() override {
        addon.reset();
        tavik::setdocumentsfolderoverride(QString());
    }

    // Opens window n, runs `drive` on it and returns the window's geometry when `drive` ended.
    QRect show(int n, const std::function<void(QDialog*)>& drive) {
        QRect last;
        bool shown = false;
        testsupport::ModalExpectations modals;
        modals.expect(n == 1 ? QStringLiteral("fexcel") : QStringLiteral("Fexcelim"), [&](QWidget* w) {
            shown = true;
            auto* dialog = qobject_cast<QDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(keydriving::showActive(*dialog));
            drive(dialog);
            last = dialog->geometry();
            if (dialog->isVisible())
                dialog->reject();
        });
        reported = addon->showwindow(n, {});
        EXPECT_TRUE(shown);
        return last;
    }

    testsupport::TempDir dir;
    TestApplication application;
    QVariant reported; // what the last window returned to the host
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> callback;
    std::unique_ptr<host::AddonModule> addon;
};

} // namespace

TEST_F(ExcelKeys, ExportTypedNameEnterExportsEscapeCloses) {
    const QString target = dir.file("tasten.xlsx");
    show(1, [&](QDialog* d) {
        auto* file = child<platform::FileNameEdit>(d, "Excelfile");
        // Start stays off without a name, so Tab passes it by.
        EXPECT_EQ(keydriving::tabWalk(*d, file->lineEdit()),
                  (QStringList{"Excelfile.edit", "Excelfile.browse", "Closebtn", "Helpbtn"}));
        keydriving::press(*d, Qt::Key_E, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), file->lineEdit());
        QTest::keyClicks(file->lineEdit(), target);
        EXPECT_EQ(keydriving::tabWalk(*d, file->lineEdit()),
                  (QStringList{"Excelfile.edit", "Excelfile.browse", "Startbtn", "Closebtn", "Helpbtn"}));
        file->lineEdit()->setFocus();
        keydriving::press(*d, Qt::Key_Return);
        EXPECT_EQ(child<QLabel>(d, "exlbl")->text(), QStringLiteral("Excel - Export beendet"));
        EXPECT_TRUE(d->isVisible());
        keydriving::press(*d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_TRUE(QFileInfo(target).size() > 0);
    EXPECT_TRUE(reported.toString().isEmpty());

    // The same workbook back, started with Enter; the status line goes to the host as well.
    const int before = db->pupils().recordCount();
    QString status;
    show(2, [&](QDialog* d) {
        auto* file = child<platform::FileNameEdit>(d, "ExcelFile");
        file->setFileName(target);
        emit file->afterDialog(target); // as the file dialog hands it over
        child<QCheckBox>(d, "Ueb1z")->click();
        child<QToolButton>(d, "Uebereinstimmung")->click();
        auto* headings = child<QListWidget>(d, "excelliste");
        headings->setFocus();
        keydriving::press(*d, Qt::Key_Return); // the list keeps Enter
        EXPECT_EQ(db->pupils().recordCount(), before);
        child<QComboBox>(d, "TBBox")->setFocus();
        keydriving::press(*d, Qt::Key_Return);
        status = child<QLabel>(d, "mlabel")->text();
        keydriving::press(*d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(status, QStringLiteral("Excel - Import beendet: 25 Datensätze angefügt."));
    EXPECT_EQ(reported.toString(), status);
    EXPECT_EQ(db->pupils().recordCount(), before + 25);
    EXPECT_TRUE(application.errors.isEmpty()) << application.errors.join('\n').toStdString();
}

TEST_F(ExcelKeys, BothWindowsComeBackWhereTheyWereAndInsideASmallerScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int n : {1, 2}) {
        const QString form = n == 1 ? QStringLiteral("fexcel") : QStringLiteral("Fexcelim");
        const QRect placed = show(n, [&](QDialog* d) {
            d->setGeometry(20 + n * 5, 50, d->minimumSizeHint().width() + 10,
                           d->minimumSizeHint().height() + 30);
        });
        EXPECT_EQ(show(n, [](QDialog*) {}), placed) << n;

        // Stored on a larger monitor: it comes back whole on this one.
        auto key = platform::RegistryKey::open(platform::FormSize::defaultKey() + '\\' + form, true);
        key->writeInteger(QStringLiteral("Left"), 1700);
        key->writeInteger(QStringLiteral("Top"), 1200);
        key->writeInteger(QStringLiteral("Width"), 1900);
        key->writeInteger(QStringLiteral("Height"), 1100);
        const QRect back = show(n, [](QDialog*) {});
        EXPECT_TRUE(screen.contains(back))
            << n << ": " << back.x() << ',' << back.y() << ' ' << back.width() << 'x' << back.height();
    }
}

TEST_F(ExcelKeys, ImportTabOrderMnemonicsAndEscape) {
    show(2, [&](QDialog* d) {
        auto* file = child<platform::FileNameEdit>(d, "ExcelFile");
        // The buttons between the lists and Start are off until a workbook is read.
        EXPECT_EQ(
            keydriving::tabWalk(*d, file->lineEdit()),
            (QStringList{"ExcelFile.edit", "ExcelFile.browse", "TBBox", "AZeile", "ASpalte", "EZeile",
                         "ESpalte", "Ueb1z", "Datisp", "excelliste", "tavikliste", "Closebtn", "Helpbtn"}));
        keydriving::press(*d, Qt::Key_T, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), child<QComboBox>(d, "TBBox"));
        keydriving::press(*d, Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(keydriving::focusName(QApplication::focusWidget()), QStringLiteral("tavikliste"));
        keydriving::press(*d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
}
