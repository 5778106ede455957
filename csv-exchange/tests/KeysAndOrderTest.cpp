// The text exchange windows driven by the keyboard alone: Tab follows the layout, Alt and a
// label's letter reach its field, Enter starts, Escape closes; the import says what it appended.
#include "addon-base/tavikfiles.h"
#include "csv-exchange/core/CsvExporter.h"
#include "csv-exchange/core/ImportSummary.h"
#include "csv-exchange/tests/CsvTestData.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/core/AddonModule.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/widgets/FileNameEdit.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

template <class W> W* child(QWidget* form, const char* name) {
    W* w = form->findChild<W*>(QLatin1String(name));
    if (!w)
        ADD_FAILURE() << "no control " << name;
    return w;
}

class CsvKeys : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSettings();
        csvtest::useGermanLocale();
        tavik::setdocumentsfolderoverride(dir.path());
        QDir().mkpath(tavik::getdocpath());
        db = csvtest::demoClass(dir.file("klasse.sqlite"));
        callback = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        addon = std::make_unique<host::AddonModule>(QStringLiteral(TAVIK_ADDON_DIR "/") +
                                                        host::addonFileName(QStringLiteral("tavikcsvimex")),
                                                    app, callback.get());
    }
    void TearDown() override {
        addon.reset();
        tavik::setdocumentsfolderoverride(QString());
    }

    testsupport::TempDir dir;
    std::unique_ptr<host::ClassDatabase> db;
    host::HostApplication app;
    tavik::InterfaceRef<tavik::Icallback> callback;
    std::unique_ptr<host::AddonModule> addon;
};

} // namespace

TEST_F(CsvKeys, ExportWindowFollowsTheLayoutAndEnterExports) {
    const QString target = dir.file("tasten.csv");
    bool shown = false;
    testsupport::ModalExpectations modals;
    modals.expect(QStringLiteral("frmexport"), [&](QWidget* form) {
        shown = true;
        ASSERT_TRUE(keydriving::showActive(*form));
        auto* edname = child<platform::FileNameEdit>(form, "edname");
        // Top to bottom, left to right; of the two radio buttons Tab stops on the chosen one.
        EXPECT_EQ(keydriving::tabWalk(*form, edname->lineEdit()),
                  (QStringList{"edname.edit", "edname.browse", "rb1", "edTrenner", "seANSI", "cbHochkommas",
                               "cbFieldnamesFirst", "cbASCII", "cbUTF8", "OkBtn", "Cancelbtn"}));
        // Alt and the label's letter reach the label's field.
        keydriving::press(*form, Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), child<QSpinBox>(form, "seANSI"));
        keydriving::press(*form, Qt::Key_D, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), edname->lineEdit());

        child<QCheckBox>(form, "cbUTF8")->setChecked(true);
        edname->lineEdit()->selectAll();
        QTest::keyClicks(edname->lineEdit(), target);
        keydriving::press(*form, Qt::Key_Return);
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_FALSE(addon->showwindow(1, QVariant()).isValid());
    ASSERT_TRUE(shown);
    const QByteArray written = csvtest::readBytes(target);
    EXPECT_TRUE(written.startsWith("Nummer;Name;Vorname")) << written.left(60).toStdString();
    EXPECT_TRUE(written.contains("Łukasz")); // UTF-8, as chosen
}

TEST_F(CsvKeys, ImportWindowEscapeClosesEnterImportsAndTheCountsAreReported) {
    const QString file = dir.file("mit_leerzeilen.csv");
    csvtest::writeBytes(file, "Name;Vorname\r\nNeu;Anna\r\n\r\nNeu;Ben\r\n   \r\nNeu;Cem\r\n");
    const int before = db->pupils().recordCount();

    bool shown = false;
    testsupport::ModalExpectations modals;
    modals.expect(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        shown = true;
        ASSERT_TRUE(keydriving::showActive(*form));
        keydriving::press(*form, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_FALSE(addon->showwindow(2, QVariant()).isValid()); // nothing imported, nothing to say
    ASSERT_TRUE(shown);

    shown = false;

    modals.expect(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        shown = true;
        ASSERT_TRUE(keydriving::showActive(*form));
        auto* edit = child<platform::FileNameEdit>(form, "Importdatei");
        edit->setFileName(file);
        child<QToolButton>(form, "Uebereinstimmung")->click();
        EXPECT_EQ(
            keydriving::tabWalk(*form, edit->lineEdit()),
            (QStringList{"Importdatei.edit", "Importdatei.browse", "Feldtrenner", "Feldchar", "SEAnsi",
                         "Tabulator", "Zeichensatz", "Feldnamen", "Dosdaten", "Felderimport", "HIN",
                         "Zurueck", "Uebereinstimmung", "FelderTabelle", "OkBtn", "Cancelbtn", "Helpbtn"}));
        keydriving::press(*form, Qt::Key_F, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), child<QListWidget>(form, "Felderimport"));
        // The list keeps Enter: nothing is imported from there.
        keydriving::press(*form, Qt::Key_Return);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(db->pupils().recordCount(), before);
        keydriving::press(*form, Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), edit->lineEdit())
            << keydriving::focusName(QApplication::focusWidget()).toStdString();
        keydriving::press(*form, Qt::Key_Return);
        EXPECT_FALSE(form->isVisible());
    });
    const QVariant reported = addon->showwindow(2, QVariant());
    ASSERT_TRUE(shown);
    EXPECT_EQ(db->pupils().recordCount(), before + 3);
    EXPECT_EQ(
        reported.toString(),
        QStringLiteral("Import beendet: 3 Schülerinnen und Schüler angefügt, 2 leere Zeilen ausgelassen."));
}

TEST(CsvImportSummary, CountsBlankLinesBelowTheHeadingInSingularAndPlural) {
    tavikcsv::ImportOptions options;
    EXPECT_EQ(tavikcsv::countBlankRecords(QStringLiteral("\nA;B\n\n1;2\n \t\n\"x\n\ny\";3\n"), options), 2);
    options.fieldNamesFirst = false;
    EXPECT_EQ(tavikcsv::countBlankRecords(QStringLiteral("\nA;B\n"), options), 1);
    EXPECT_EQ(tavikcsv::importSummary(1, 0),
              QStringLiteral("Import beendet: 1 Schülerin oder Schüler angefügt."));
    EXPECT_EQ(
        tavikcsv::importSummary(0, 1),
        QStringLiteral("Import beendet: 0 Schülerinnen und Schüler angefügt, 1 leere Zeile ausgelassen."));
}
