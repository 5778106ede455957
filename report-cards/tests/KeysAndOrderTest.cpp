// The report windows driven by the keyboard alone: Tab follows the layout, Alt and a label's
// letter reach its field, Enter starts, Escape closes each window as its Schliessen button does.
#include "addon-base/TemplateSlots.h"
#include "addon-base/tavikfiles.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/core/AddonModule.h"
#include "host/core/ClassDatabase.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

template <class W> W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

class ZeugnisKeys : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        testsupport::clearSettings();
        tavik::setdefpathoverride(testsupport::sourcePath(QStringLiteral("host/definitions")));
        tavik::setdocumentsfolderoverride(dir.file(QStringLiteral("Dokumente")));
        platform::word::setOpenMergedDocuments(false);
        db = zeugnistest::demoClass(dir.file(QStringLiteral("demo.sqlite")));
        callback = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        for (int slot = 1; slot <= 6; ++slot)
            tavik::templateslots::store(slot, zeugnistest::templatePath(tavik::templateslots::caption(slot)));
        module =
            std::make_unique<host::AddonModule>(QStringLiteral(TAVIK_ZEUGNIS_ADDON), app, callback.get());
    }
    void TearDown() override {
        module.reset();
        callback.reset();
        tavik::setdefpathoverride(QString());
        tavik::setdocumentsfolderoverride(QString());
        testsupport::clearSettings();
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> callback;
    host::HostApplication app;
    std::unique_ptr<host::AddonModule> module;
};

} // namespace

TEST_F(ZeugnisKeys, WorkbookAndTemplateWindowsByKeyboard) {
    const QString workbook = dir.file(QStringLiteral("Tasten 3a.xlsx"));
    bool sawWorkbookWindow = false;
    bool sawTemplateWindow = false;
    bool closedByEscape = false;
    testsupport::ModalExpectations modals;
    modals.expect(QStringLiteral("fexcel"), [&](QWidget* d) {
        sawWorkbookWindow = true;
        ASSERT_TRUE(keydriving::showActive(*d));
        auto* file = child<platform::FileNameEdit>(d, "Excelfile");
        // Row by row as the fields stand; Start is off until a workbook is chosen.
        EXPECT_EQ(keydriving::tabWalk(*d, file->lineEdit()), (QStringList{"Excelfile.edit",
                                                                          "Excelfile.browse",
                                                                          "Schule",
                                                                          "Kst",
                                                                          "DAB.edit",
                                                                          "DAB.calendar",
                                                                          "DKonf.edit",
                                                                          "DKonf.calendar",
                                                                          "dd.edit",
                                                                          "dd.calendar",
                                                                          "FSchulleiter",
                                                                          "SJ",
                                                                          "NK",
                                                                          "Dwieder.edit",
                                                                          "Dwieder.calendar",
                                                                          "FUhrzeit",
                                                                          "Ort",
                                                                          "FKlassenlehrer",
                                                                          "Geschlecht_Klassenlehrer.item0",
                                                                          "Geschlecht_Schulleiter.item0",
                                                                          "Mitnoten",
                                                                          "Closebtn",
                                                                          "Helpbtn"}));
        keydriving::press(*d, Qt::Key_W, Qt::AltModifier);
        EXPECT_EQ(keydriving::focusName(QApplication::focusWidget()), QStringLiteral("Dwieder.edit"));
        keydriving::press(*d, Qt::Key_R, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(d, "Ort"));

        child<QCheckBox>(d, "Mitnoten")->setChecked(false);
        file->setFileName(workbook);
        emit file->afterDialog(workbook);
        // Enter in a field writes the workbook and opens the template window in this one's
        // place; Escape there goes back to this window, and Escape here closes it.
        modals.expect(QStringLiteral("Fzeugnisgen"), [&, d](QWidget* t) {
            sawTemplateWindow = true;
            EXPECT_EQ(t->objectName(), QStringLiteral("Fzeugnisgen"));
            ASSERT_TRUE(keydriving::showActive(*t));
            EXPECT_EQ(keydriving::tabWalk(*t, child<QComboBox>(t, "Fzeugnisvorlagen")),
                      (QStringList{"Fzeugnisvorlagen", "FSortierung.item0", "FPdf", "Startbtn", "Closebtn",
                                   "Helpbtn"}));
            modals.expect(QStringLiteral("fexcel"), [&, d](QWidget* back) {
                EXPECT_EQ(back, d);
                ASSERT_TRUE(keydriving::showActive(*back));
                EXPECT_EQ(child<QLabel>(back, "exlbl")->text(), QStringLiteral("Excel - Erzeugung beendet"));
                keydriving::press(*back, Qt::Key_Escape);
                closedByEscape = !back->isVisible();
                if (back->isVisible())
                    child<QPushButton>(back, "Closebtn")->click();
            });
            keydriving::press(*t, Qt::Key_Escape);
            EXPECT_FALSE(t->isVisible());
        });
        child<QLineEdit>(d, "Ort")->setFocus();
        keydriving::press(*d, Qt::Key_Return);
        EXPECT_TRUE(QFileInfo::exists(workbook));
        EXPECT_FALSE(d->isVisible()) << "the template window takes this one's place";
    });
    module->showwindow(1, QStringLiteral("3a"));
    EXPECT_TRUE(sawWorkbookWindow);
    EXPECT_TRUE(sawTemplateWindow);
    EXPECT_TRUE(closedByEscape);
}
