// The report add-on driven the way the host drives it: loaded through dlopen, window 1 on the
// demo class, the dialogs answered offscreen.
#include "addon-base/TemplateSlots.h"
#include "addon-base/tavikfiles.h"
#include "host/core/ClassDatabase.h"
#include "host/core/HostCallback.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/AddonWindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::click;
using testsupport::clickRadioButton;
using testsupport::typeInto;

QPushButton* button(QWidget* dialog, const char* name) {
    return child<QPushButton>(dialog, name);
}

// The lines of the check before printing, as its list shows them.
QStringList findingsOf(QWidget* box) {
    QStringList lines;
    auto* list = child<QListWidget>(box, "Hinweise");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// The report data dialog while it is not shown (closed for the template dialog).
QWidget* reportDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("fexcel"))
            return w;
    return nullptr;
}

// The radio item of a gender group that is checked (0 männlich, 1 weiblich, -1 none).
int checkedItem(QWidget* dialog, const char* group) {
    auto* box = child<QGroupBox>(dialog, group);
    // The buttons are named "item0" and "item1", so the number in the name is the index returned.
    for (int i = 0; i < 2; ++i)
        if (child<QRadioButton>(box, QStringLiteral("item%1").arg(i))->isChecked())
            return i;
    return -1;
}

// Takes the calls of QDesktopServices::openUrl for file URLs, as a desktop would.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // The handler is given by the slot's name as a string. Renaming open, or making it an ordinary
    // method, would still compile but no URL would arrive.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Unregisters the handler, so later tests get the desktop's own treatment of file URLs again.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    // Keeps the order of the calls, which the first test compares.
    void open(const QUrl& url) { urls << url; }
};

// Gives every test the same starting point: a fixed report day and a word processor that does not
// open merged documents by itself.
class ZeugnisAddon : public testsupport::AddonWindowTest {
protected:
    ZeugnisAddon() : AddonWindowTest(QStringLiteral("Tavikwordzeugnis")) {}

    // The base class sets up first, and the two settings are put on top of what it prepared.
    void SetUp() override {
        AddonWindowTest::SetUp();
        platform::word::setOpenMergedDocuments(false);
        setToday(kToday);
    }
    // The day the dialogs count from ("Heute" in the settings).
    static void setToday(const QDate& day) {
        // Written as day, month and year, so 30 January 2027 is stored as "30.01.2027". Fixing the
        // day keeps school year, dates and preselected template independent of when the tests run.
        platform::RegIniFile(tavik::kSettingsKey)
            .writeString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"),
                         day.toString(QStringLiteral("dd.MM.yyyy")));
    }
    // Slots count from 1 while list positions count from 0, so slot 3 appears at index 2 of the
    // template list.
    void configureAllTemplates() {
        for (int slot = 1; slot <= 6; ++slot)
            tavik::templateslots::store(slot, zeugnistest::templatePath(tavik::templateslots::caption(slot)));
    }
    // Chooses `path` in the workbook field's file dialog.
    void chooseWorkbook(QWidget* dialog, const QString& path) {
        chooseFile(child<platform::FileNameEdit>(dialog, "Excelfile"), path);
    }

    // In the first half-year of the school year 2026 / 2027.
    static inline const QDate kToday{2027, 1, 30};
};

TEST_F(ZeugnisAddon, Window1WritesTheWorkbookAndMergesOneReportPerPupil) {
    configureAllTemplates();
    UrlRecorder desktop;
    const QString workbook = dir.file(QStringLiteral("Zeugnisse 3a.xlsx"));
    bool sawTemplates = false;
    QString label;
    QStringList findings;
    bool hiddenForTheTemplates = false;
    bool inFront = false;
    bool firstStepShown = true;
    bool workbookAfterCancel = true;
    QString labelAfterCancel;
    struct WhileMerging {
        bool checked = false;
        bool startEnabled = true;
        bool closeEnabled = true;
        bool visibleAfterClose = false;
    } whileMerging;
    QString shownPath;
    QString hintAfterOpening;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Klasse 3a - Zeugnis Export"));
        EXPECT_EQ(child<QLabel>(dialog, "exlbl")->text(), QStringLiteral("Bitte geben Sie die Daten ein"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Schule")->text(), QStringLiteral("Grundschule am Elbufer"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Kst")->text(), QStringLiteral("3a"));
        EXPECT_EQ(child<QLineEdit>(dialog, "NK")->text(), QStringLiteral("4"));
        EXPECT_EQ(child<QLineEdit>(dialog, "SJ")->text(), QStringLiteral("2026 / 2027"));
        EXPECT_EQ(child<QLineEdit>(dialog, "FUhrzeit")->text(), QStringLiteral("9:00 - 12:45"));
        EXPECT_EQ(child<QLineEdit>(dialog, "FSchulleiter")->text(),
                  QStringLiteral("Herr Dr. Michael Brandt"));
        EXPECT_EQ(child<QLineEdit>(dialog, "FKlassenlehrer")->text(), QStringLiteral("Frau Sabine Krause"));
        EXPECT_EQ(child<QLineEdit>(dialog, "Ort")->text(), QStringLiteral("Dresden"));
        EXPECT_EQ(child<platform::DateEdit>(dialog, "dd")->date(), kToday);
        EXPECT_EQ(child<QLineEdit>(dialog, "Schule")->toolTip(),
                  QStringLiteral("Hierhin gehört der Name der Schule"));
        EXPECT_EQ(child<QGroupBox>(dialog, "Geschlecht_Schulleiter")->toolTip(),
                  QStringLiteral("Geschlecht des Schulleiters"));
        auto* mitnoten = child<QCheckBox>(dialog, "Mitnoten");
        EXPECT_TRUE(mitnoten->isChecked());
        EXPECT_TRUE(mitnoten->isEnabled());
        QPushButton* start = button(dialog, "Startbtn");
        EXPECT_FALSE(start->isEnabled());
        // A name of four characters is no workbook name yet.
        auto* excelfile = child<platform::FileNameEdit>(dialog, "Excelfile");
        typeInto(excelfile->lineEdit(), QStringLiteral("a.xl"));
        EXPECT_FALSE(start->isEnabled());
        chooseWorkbook(dialog, dir.file(QStringLiteral("anders.xlsx")));
        EXPECT_TRUE(start->isEnabled());
        // What is written is what the field shows: a name typed after the file dialog, without
        // its extension, is the workbook, with ".xlsx".
        typeInto(excelfile->lineEdit(), dir.file(QStringLiteral("Zeugnisse 3a")));
        EXPECT_TRUE(start->isEnabled());

        // What would print wrong is named before anything is written (Zoë Lange has no report
        // row), and "Abbrechen" writes nothing.
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) {
            findings = findingsOf(box);
            click(button(box, "Abbrechen"));
        });
        click(start);
        workbookAfterCancel = QFile::exists(workbook);
        labelAfterCancel = child<QLabel>(dialog, "exlbl")->text();

        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
        click(start);
        label = child<QLabel>(dialog, "exlbl")->text();
        // The template dialog follows in this one's place.
        hiddenForTheTemplates = !dialog->isVisible();
    });
    whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
        sawTemplates = true;
        // The window in front has the keyboard; the first step is not on screen.
        inFront = QTest::qWaitForWindowActive(gen) && QApplication::activeWindow() == gen &&
                  gen->isAncestorOf(QApplication::focusWidget());
        firstStepShown = reportDialog() && reportDialog()->isVisible();
        EXPECT_EQ(gen->windowTitle(), QString::fromUtf8("Zeugnisvorlage wählen"));
        EXPECT_EQ(button(gen, "Closebtn")->text(), QString::fromUtf8("&Zurück"));
        auto* list = child<QComboBox>(gen, "Fzeugnisvorlagen");
        EXPECT_EQ(list->count(), 6);
        EXPECT_EQ(list->itemText(2), QStringLiteral("3. Klasse 1. HJ"));
        EXPECT_EQ(list->currentIndex(), 2) << "the first half-year of class 3";
        auto* sort = child<QGroupBox>(gen, "FSortierung");
        EXPECT_TRUE(child<QRadioButton>(sort, "item0")->isChecked());
        clickRadioButton(child<QRadioButton>(sort, "item1"));
        // Runs as soon as the start handler lets events through, before the merge.
        QMetaObject::invokeMethod(
            gen,
            [&, gen] {
                whileMerging.checked = true;
                whileMerging.startEnabled = button(gen, "Startbtn")->isEnabled();
                whileMerging.closeEnabled = button(gen, "Closebtn")->isEnabled();
                gen->close();
                whileMerging.visibleAfterClose = gen->isVisible();
            },
            Qt::QueuedConnection);
        whenModal(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
            shownPath = child<QLabel>(where, "Dokumentpfad")->text();
            click(button(where, "Dokumentoeffnen"));
            click(button(where, "Ordneroeffnen"));
            hintAfterOpening = child<QLabel>(where, "Hinweis")->isVisible()
                                   ? child<QLabel>(where, "Hinweis")->text()
                                   : QString();
            click(button(where, "Schliessen"));
        });
        // After the merge neither window comes back: the reports are made.
        click(button(gen, "Startbtn"));
    });
    EXPECT_EQ(showwindow(1, QStringLiteral("Klasse 3a")).toString(), QString());
    EXPECT_TRUE(
        findings.contains(QString::fromUtf8("Zoë Lange: keine Noten (Noten und „Versetzt“ bleiben leer)")))
        << findings.join(u'\n').toStdString();
    EXPECT_TRUE(
        findings.contains(QString::fromUtf8("3 von 25 Zeugnissen sagen „Die Versetzung ist gefährdet.“")))
        << findings.join(u'\n').toStdString();
    EXPECT_TRUE(hiddenForTheTemplates);
    EXPECT_TRUE(inFront);
    EXPECT_FALSE(firstStepShown);
    EXPECT_FALSE(workbookAfterCancel);
    EXPECT_EQ(labelAfterCancel, QStringLiteral("Bitte geben Sie die Daten ein"));
    EXPECT_TRUE(sawTemplates);
    EXPECT_EQ(label, QStringLiteral("Excel - Erzeugung beendet"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("anders.xlsx"))));
    // While the merge ran, neither button worked and the window did not close.
    EXPECT_TRUE(whileMerging.checked);
    EXPECT_FALSE(whileMerging.startEnabled);
    EXPECT_FALSE(whileMerging.closeEnabled);
    EXPECT_TRUE(whileMerging.visibleAfterClose);

    const QList<QStringList> rows = zeugnistest::sheetRows(workbook);
    ASSERT_EQ(rows.size(), 26);
    // The dialog named the document the word processor wrote, and opened it and its folder.
    const QString merged = QDir::fromNativeSeparators(shownPath);
    ASSERT_TRUE(QFile::exists(merged)) << merged.toStdString();
    EXPECT_EQ(QFileInfo(merged).absolutePath(), QFileInfo(workbook).absolutePath());
    EXPECT_EQ(desktop.urls, (QList<QUrl>{QUrl::fromLocalFile(merged),
                                         QUrl::fromLocalFile(QFileInfo(merged).absolutePath())}));
    EXPECT_EQ(hintAfterOpening, QString());
    EXPECT_EQ(zeugnistest::sectionCount(merged), 25);
    const QString text = zeugnistest::documentText(merged);
    const QByteArray xml = zeugnistest::docxPart(merged, QStringLiteral("word/document.xml"));
    EXPECT_FALSE(xml.contains("MERGEFIELD"));
    EXPECT_FALSE(text.contains(QChar(0x00AB)));
    // The class teacher is "Frau Sabine Krause": preselected "weiblich".
    EXPECT_TRUE(text.contains(QStringLiteral("Klassenlehrerin")));
    for (int r = 1; r < rows.size(); ++r) {
        EXPECT_TRUE(text.contains(QStringLiteral("Vorname und Name: %1 %2").arg(rows[r][1], rows[r][0])))
            << rows[r][1].toStdString();
    }
    // Jan Meier's own words, not his sister's: Deutsch "gut", Mathematik "sehr gut".
    const int jan = text.indexOf(QStringLiteral("Vorname und Name: Jan Meier"));
    ASSERT_GE(jan, 0);
    const QString janReport = text.mid(jan, text.indexOf(QStringLiteral("Kenntnis genommen"), jan) - jan);
    EXPECT_TRUE(janReport.contains(QStringLiteral("Deutsch\ngut\nMathematik\nsehr gut")))
        << janReport.toStdString();
    // Sorted by gender, then name: the first report is a boy's.
    EXPECT_LT(text.indexOf(QStringLiteral("Paul Fischer")), text.indexOf(QStringLiteral("Marie Bauer")));
    EXPECT_TRUE(
        platform::RegistryKey::exists(QStringLiteral("Software\\ZADozu\\Tavikorellan\\Forms\\Wordmainform")));
    EXPECT_TRUE(
        platform::RegistryKey::exists(QStringLiteral("Software\\ZADozu\\Tavikorellan\\Forms\\Fzeugnisgen")));
}

// Without a program for the document (the offscreen desktop has none) the dialog says so and the
// path stays on view. In the second half-year the template of its class comes first.
TEST_F(ZeugnisAddon, WithoutAProgramForTheDocumentThePathStaysOnView) {
    configureAllTemplates();
    setToday(QDate(2027, 6, 15));
    const QString workbook = dir.file(QStringLiteral("Zeugnisse.xlsx"));
    QString shownPath;
    QString hint;
    bool stillShown = false;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        EXPECT_EQ(child<QLineEdit>(dialog, "SJ")->text(), QStringLiteral("2026 / 2027"));
        EXPECT_EQ(child<platform::DateEdit>(dialog, "dd")->date(), QDate(2027, 6, 15));
        chooseWorkbook(dialog, workbook);
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
        click(button(dialog, "Startbtn"));
    });
    whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
        EXPECT_EQ(child<QComboBox>(gen, "Fzeugnisvorlagen")->currentText(),
                  QStringLiteral("3. Klasse 2. HJ"));
        whenModal(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
            click(button(where, "Dokumentoeffnen"));
            shownPath = child<QLabel>(where, "Dokumentpfad")->text();
            hint = child<QLabel>(where, "Hinweis")->text();
            stillShown = where->isVisible() && child<QLabel>(where, "Hinweis")->isVisible();
            click(button(where, "Schliessen"));
        });
        click(button(gen, "Startbtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(QFile::exists(QDir::fromNativeSeparators(shownPath))) << shownPath.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("kein Programm"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QFileInfo(shownPath).fileName())) << hint.toStdString();
}

// The two gender choices say whose they are, start from "Frau"/"Herr" and are kept per class.
TEST_F(ZeugnisAddon, GenderChoicesAreCaptionedPreselectedAndKeptPerClass) {
    // The value -1 means nothing was read, which differs from both valid choices.
    struct Seen {
        QString schulleitungCaption, klassenlehrkraftCaption;
        int schulleitung = -1, klassenlehrkraft = -1;
    };
    // Opens the dialog, notes what it shows, optionally picks new choices and closes it.
    auto run = [&](int pickSchulleitung, int pickKlassenlehrkraft) {
        Seen seen;
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
            seen.schulleitungCaption = child<QGroupBox>(dialog, "Geschlecht_Schulleiter")->title();
            seen.klassenlehrkraftCaption = child<QGroupBox>(dialog, "Geschlecht_Klassenlehrer")->title();
            // Read before any new choice is made, so the result shows what the dialog preselected.
            seen.schulleitung = checkedItem(dialog, "Geschlecht_Schulleiter");
            seen.klassenlehrkraft = checkedItem(dialog, "Geschlecht_Klassenlehrer");
            // A negative number leaves the group as it was found.
            if (pickSchulleitung >= 0)
                clickRadioButton(child<QRadioButton>(child<QGroupBox>(dialog, "Geschlecht_Schulleiter"),
                                                     QStringLiteral("item%1").arg(pickSchulleitung)));
            if (pickKlassenlehrkraft >= 0)
                clickRadioButton(child<QRadioButton>(child<QGroupBox>(dialog, "Geschlecht_Klassenlehrer"),
                                                     QStringLiteral("item%1").arg(pickKlassenlehrkraft)));
            // Closing is what stores the choices, so the next opening of the same class can find
            // them. This also holds for a run that picked nothing.
            click(button(dialog, "Closebtn"));
        });
        showwindow(1, QStringLiteral("3a"));
        return seen;
    };
    // "Herr Dr. Michael Brandt" and "Frau Sabine Krause".
    const Seen first = run(1, 0);
    EXPECT_EQ(first.schulleitungCaption, QStringLiteral("Geschlecht Schulleitung"));
    EXPECT_EQ(first.klassenlehrkraftCaption, QStringLiteral("Geschlecht Klassenlehrkraft"));
    // These come from the forms of address, since nothing is stored for the class yet.
    EXPECT_EQ(first.schulleitung, 0);
    EXPECT_EQ(first.klassenlehrkraft, 1);
    // The same class again: the last choices.
    const Seen second = run(-1, -1);
    // The first run picked the opposite of what the names suggest, so these values can come just
    // from the store.
    EXPECT_EQ(second.schulleitung, 1);
    EXPECT_EQ(second.klassenlehrkraft, 0);
    // Another class (another Kennung) starts from the names again.
    host::ClassInfo info = db->info();
    // The class level stays the same; the changed kennung alone has to be enough to separate the
    // classes.
    info.kennung = QStringLiteral("Klasse 3b 2026/27");
    db->setInfo(info);
    const Seen other = run(-1, -1);
    EXPECT_EQ(other.schulleitung, 0);
    EXPECT_EQ(other.klassenlehrkraft, 1);
    const auto key = platform::RegistryKey::open(
        QStringLiteral("Software\\ZADozu\\Tavikorellan\\Forms\\Wordmainform"), false);
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->valueExists(QStringLiteral("Left"))); // beside the geometry
    // Two signers for each of two classes. The first two runs share one pair of values, and
    // closing the third run adds the second pair.
    EXPECT_EQ(key->valueNames().filter(QStringLiteral("Geschlecht")).size(), 4);
}

TEST_F(ZeugnisAddon, OtherWindowNumbersOpenNothing) {
    // Window 1 is the one number that opens a dialog. For the others no handler is registered, so
    // a dialog that did open would block the test.
    for (int number : {0, 2, 3, -1}) {
        EXPECT_EQ(showwindow(number, QStringLiteral("x")).toString(), QString());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // The command's run method does nothing and answers with an empty string, even for number 1.
    EXPECT_EQ(run(1, QVariant()).toString(), QString());
}

TEST_F(ZeugnisAddon, ClosedReportTableAndNoTemplate) {
    // Without a report table the host hands over a closed one: marks are off and disabled. No
    // template is configured: the workbook is written and no dialog or message follows.
    bool dropped = false;
    reopenClass([&] {
        {
            // The inner block destroys the handle before removeDatabase is called. Qt warns about
            // a connection still in use, and its file could stay open, if a copy were left.
            QSqlDatabase raw =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("zeugnistest"));
            raw.setDatabaseName(classFile());
            // True just if the file opened and the statement succeeded.
            dropped = raw.open() && QSqlQuery(raw).exec(QStringLiteral("DROP TABLE Zeugnis"));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("zeugnistest"));
    });
    // Stops here if the table is still there, since the rest would then test the ordinary case.
    ASSERT_TRUE(dropped);
    const QString workbook = dir.file(QStringLiteral("ohne.xlsx"));
    QString label;
    QString modalAfterStart;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        auto* mitnoten = child<QCheckBox>(dialog, "Mitnoten");
        EXPECT_FALSE(mitnoten->isChecked());
        EXPECT_FALSE(mitnoten->isEnabled());
        chooseWorkbook(dialog, workbook);
        // No handler waits for a question or a template dialog: with marks off no pupil is asked
        // about, and without templates dozeugnisgen shows nothing.
        click(button(dialog, "Startbtn"));
        // With no further dialog open, the workbook dialog itself is the active one.
        modalAfterStart =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName() : QString();
        label = child<QLabel>(dialog, "exlbl")->text();
        click(button(dialog, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_EQ(label, QStringLiteral("Excel - Erzeugung beendet"));
    EXPECT_EQ(modalAfterStart, QStringLiteral("fexcel"));
    const QList<QStringList> rows = zeugnistest::sheetRows(workbook);
    ASSERT_EQ(rows.size(), 26);
    // Skips the heading row; without marks column 19, counted from 0, reads "X" for every pupil.
    for (int r = 1; r < rows.size(); ++r)
        EXPECT_EQ(rows[r][19], "X");
    // The heading has 23 columns when no marks are written.
    EXPECT_EQ(rows[0].size(), 23);
}

TEST_F(ZeugnisAddon, ABadTemplateGivesAMessageAndBothDialogsStayUsable) {
    const QString bad = dir.file(QStringLiteral("kaputt.docx"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK kein Zip");
    }
    tavik::templateslots::store(3, bad); // the slot of class 3 in the first half-year
    const QString workbook = dir.file(QStringLiteral("Zeugnis.xlsx"));
    QString message;
    bool stillOpen = false;
    QString label;
    bool backInFront = false;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        chooseWorkbook(dialog, workbook);
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
        click(button(dialog, "Startbtn"));
    });
    whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
        whenModal(QStringLiteral("Fehlermeldung"), [&](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        click(button(gen, "Startbtn"));
        // After the failed merge the window is usable again.
        stillOpen =
            gen->isVisible() && button(gen, "Startbtn")->isEnabled() && button(gen, "Closebtn")->isEnabled();
        // "Zurück": the first step shows again, in front, as it was left.
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
            backInFront = QTest::qWaitForWindowActive(dialog) && QApplication::activeWindow() == dialog &&
                          dialog->isAncestorOf(QApplication::focusWidget());
            label = child<QLabel>(dialog, "exlbl")->text();
            EXPECT_TRUE(button(dialog, "Startbtn")->isEnabled());
            EXPECT_EQ(
                QDir::fromNativeSeparators(child<platform::FileNameEdit>(dialog, "Excelfile")->fileName()),
                workbook);
            click(button(dialog, "Closebtn"));
        });
        click(button(gen, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_TRUE(message.contains(QStringLiteral("kaputt.docx"))) << message.toStdString();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(backInFront);
    EXPECT_EQ(label, QStringLiteral("Excel - Erzeugung beendet"));
    EXPECT_TRUE(QFile::exists(workbook));
}

// Types `digits` into a date field key by key after a click into it `x` pixels from its left
// edge, as a teacher does.
void typeDate(QWidget* dialog, const char* field, const QString& digits, int x = 12) {
    QLineEdit* edit = child<platform::DateEdit>(dialog, field)->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, edit->height() / 2));
    testsupport::typeKeys(edit, digits);
}

// A date that does not exist is refused at Starten with its field named, and nothing is written;
// an issue date before "Datum ab" is named by the check, and "Abbrechen" writes nothing.
TEST_F(ZeugnisAddon, TypedDatesAreCheckedBeforeAnythingIsWritten) {
    configureAllTemplates();
    const QString workbook = dir.file(QStringLiteral("Daten.xlsx"));
    QString refusal;
    QString focusAfterRefusal;
    QString typed;
    QStringList findings;
    QString printedDate;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        chooseWorkbook(dialog, workbook);
        // The click lands in the middle of the day: the digits still fill the date from its start.
        typeDate(dialog, "dd", QStringLiteral("31022027"));
        whenModal(QStringLiteral("Fehlermeldung"), [&](QWidget* box) {
            refusal = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        click(button(dialog, "Startbtn"));
        focusAfterRefusal =
            dialog->focusWidget() ? dialog->focusWidget()->parentWidget()->objectName() : QString();

        typeDate(dialog, "dd", QStringLiteral("05022027"), 30);
        typed = child<platform::DateEdit>(dialog, "dd")->text();
        typeDate(dialog, "DAB", QStringLiteral("06022027"));
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) {
            findings = findingsOf(box);
            click(button(box, "Abbrechen"));
        });
        click(button(dialog, "Startbtn"));
        EXPECT_FALSE(QFile::exists(workbook));

        // Corrected, the reports carry the typed date.
        typeDate(dialog, "DAB", QStringLiteral("01022027"));
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
        click(button(dialog, "Startbtn"));
    });
    whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
        // Back to the first step, which is closed from there.
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) { click(button(dialog, "Closebtn")); });
        click(button(gen, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_TRUE(
        refusal.startsWith(QString::fromUtf8("Im Feld „Datum“ steht kein gültiges Datum: „31.02.2027“.")))
        << refusal.toStdString();
    EXPECT_EQ(focusAfterRefusal, QStringLiteral("dd"));
    EXPECT_EQ(typed, QStringLiteral("05.02.2027"));
    EXPECT_TRUE(findings.contains(
        QString::fromUtf8("Das Ausgabedatum 05.02.2027 liegt vor „Datum ab“ (06.02.2027).")))
        << findings.join(u'\n').toStdString();
    const QList<QStringList> rows = zeugnistest::sheetRows(workbook);
    ASSERT_EQ(rows.size(), 26);
    const int datum = int(rows[0].indexOf(QStringLiteral("Datum")));
    const int datumAb = int(rows[0].indexOf(QStringLiteral("Datum_ab")));
    ASSERT_GE(datum, 0);
    EXPECT_EQ(rows[1].value(datum), QStringLiteral("05.02.2027"));
    EXPECT_EQ(rows[1].value(datumAb), QStringLiteral("01.02.2027"));
}

// Both dialogs offer the last values of the class again: the workbook, "Klasse", the dates the
// teacher set in this half-year (a date left as offered stays "today"), sort order and PDF.
TEST_F(ZeugnisAddon, ReopenedTheDialogsOfferTheLastValuesOfTheClass) {
    configureAllTemplates();
    const QString workbook = dir.file(QStringLiteral("Halbjahr.xlsx"));
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        chooseWorkbook(dialog, workbook);
        typeInto(child<QLineEdit>(dialog, "Kst"), QStringLiteral("3 a"));
        typeDate(dialog, "dd", QStringLiteral("05022027"));
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
        click(button(dialog, "Startbtn"));
    });
    whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
        clickRadioButton(child<QRadioButton>(child<QGroupBox>(gen, "FSortierung"), "item2"));
        testsupport::clickCheckBox(child<QCheckBox>(gen, "FPdf"));
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) { click(button(dialog, "Closebtn")); });
        click(button(gen, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));

    // Two days later, in the same half-year.
    setToday(QDate(2027, 1, 31));
    struct Seen {
        QString workbook, klasse, datum, datumAb, konferenz;
        bool startEnabled = false;
        bool sortNameFirst = false, pdf = false;
    } seen;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        seen.workbook =
            QDir::fromNativeSeparators(child<platform::FileNameEdit>(dialog, "Excelfile")->fileName());
        seen.startEnabled = button(dialog, "Startbtn")->isEnabled();
        seen.klasse = child<QLineEdit>(dialog, "Kst")->text();
        seen.datum = child<platform::DateEdit>(dialog, "dd")->text();
        seen.datumAb = child<platform::DateEdit>(dialog, "DAB")->text();
        seen.konferenz = child<platform::DateEdit>(dialog, "DKonf")->text();
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
        click(button(dialog, "Startbtn"));
    });
    whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
        seen.sortNameFirst = child<QRadioButton>(child<QGroupBox>(gen, "FSortierung"), "item2")->isChecked();
        seen.pdf = child<QCheckBox>(gen, "FPdf")->isChecked();
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) { click(button(dialog, "Closebtn")); });
        click(button(gen, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_EQ(seen.workbook, workbook);
    EXPECT_TRUE(seen.startEnabled);
    EXPECT_EQ(seen.klasse, QStringLiteral("3 a"));
    EXPECT_EQ(seen.datum, QStringLiteral("05.02.2027"));
    EXPECT_EQ(seen.datumAb, QStringLiteral("31.01.2027")) << "not set by the teacher: today";
    EXPECT_EQ(seen.konferenz, QStringLiteral("31.01.2027"));
    EXPECT_TRUE(seen.sortNameFirst);
    EXPECT_TRUE(seen.pdf);

    // The next half-year starts from today again; another class starts from nothing.
    setToday(QDate(2027, 3, 1));
    QString datumNextHalfYear;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        datumNextHalfYear = child<platform::DateEdit>(dialog, "dd")->text();
        click(button(dialog, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_EQ(datumNextHalfYear, QStringLiteral("01.03.2027"));
    host::ClassInfo info = db->info();
    info.kennung = QStringLiteral("Klasse 3b 2026/27");
    db->setInfo(info);
    QString otherWorkbook = QStringLiteral("?");
    QString otherKlasse;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
        otherWorkbook = child<platform::FileNameEdit>(dialog, "Excelfile")->fileName();
        otherKlasse = child<QLineEdit>(dialog, "Kst")->text();
        click(button(dialog, "Closebtn"));
    });
    showwindow(1, QStringLiteral("3a"));
    EXPECT_EQ(otherWorkbook, QString());
    EXPECT_EQ(otherKlasse, QStringLiteral("3a"));
}

TEST_F(ZeugnisAddon, ClassNameWithoutDigitIsNamedBeforeTheDialogShows) {
    host::ClassInfo info = db->info();
    // A name without a digit gives no class level to work with.
    info.klassenstufe = QStringLiteral("Vorschule");
    db->setInfo(info);
    try {
        // No handler is registered, because the error has to leave showwindow before any dialog is
        // shown. Returning normally is therefore reported as a failure.
        showwindow(1, QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("„Vorschule“"))) << e.message().toStdString();
    }
    // The dialog object was already created when the error came up, and must not be left behind as
    // a modal window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

#include "AddonDialogTest.moc"

// A template saved by LibreOffice as .odt merges into an .odt, and "Auch als PDF speichern" puts
// the PDF beside it; the dialog names both, or says why there is no PDF and keeps the document.
class ZeugnisAddonPdf : public ZeugnisAddon {
protected:
    struct Shown {
        QString document;
        QString pdfLine;
    };
    Shown mergeWithPdf() {
        const QString templ = dir.file(QStringLiteral("Zeugnis 3. Klasse LibreOffice.odt"));
        EXPECT_TRUE(QFile::copy(
            testsupport::sourcePath(QStringLiteral("report-cards/tests/data/zeugnis-libreoffice.odt")),
            templ));
        for (int slot : {3, 4})
            tavik::templateslots::store(slot, templ);
        Shown shown;
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
            chooseWorkbook(dialog, dir.file(QStringLiteral("Zeugnisse 3a.xlsx")));
            whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
            whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
                auto* pdf = child<QCheckBox>(gen, "FPdf");
                EXPECT_EQ(pdf->text(), QStringLiteral("Auch als PDF speichern"));
                EXPECT_FALSE(pdf->isChecked());
                testsupport::clickCheckBox(pdf);
                whenModal(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
                    shown.document = QDir::fromNativeSeparators(child<QLabel>(where, "Dokumentpfad")->text());
                    shown.pdfLine = child<QLabel>(where, "Pdfpfad")->text();
                    click(button(where, "Schliessen"));
                });
                click(button(gen, "Startbtn"));
            });
            click(button(dialog, "Startbtn"));
        });
        showwindow(1, QStringLiteral("3a"));
        EXPECT_EQ(QFileInfo(shown.document).fileName(),
                  QStringLiteral("Zeugnisse 3a - Zeugnis 3. Klasse LibreOffice.odt"));
        EXPECT_GT(QFileInfo(shown.document).size(), 1000);
        return shown;
    }
    QString pdfBeside(const Shown& shown) const {
        return QDir(QFileInfo(shown.document).absolutePath())
            .filePath(QStringLiteral("Zeugnisse 3a - Zeugnis 3. Klasse LibreOffice.pdf"));
    }
};

TEST_F(ZeugnisAddonPdf, AnOdtTemplateMergesAndIsAlsoSavedAsPdf) {
    TAVIK_SKIP_ON_WINDOWS(testsupport::kLibreOfficeIsLinuxOnly);
    const Shown shown = mergeWithPdf();
    EXPECT_EQ(shown.pdfLine,
              QStringLiteral("Als PDF gespeichert: %1").arg(QDir::toNativeSeparators(pdfBeside(shown))));
    EXPECT_GT(QFileInfo(pdfBeside(shown)).size(), 1000);
}

TEST_F(ZeugnisAddonPdf, WithoutLibreOfficeTheWindowSaysWhyAndKeepsTheDocument) {
    const zeugnistest::WithoutLibreOffice noLibreOffice(dir.file(QStringLiteral("leer")));
    const Shown shown = mergeWithPdf();
    EXPECT_TRUE(shown.pdfLine.startsWith(QStringLiteral("LibreOffice ist nicht installiert")))
        << shown.pdfLine.toStdString();
    EXPECT_TRUE(shown.pdfLine.contains(QStringLiteral("ist gespeichert"))) << shown.pdfLine.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdfBeside(shown)));
}
