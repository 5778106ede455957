// What a screen reader finds in every window of the program, walked through Qt's accessibility
// interfaces in the process, and the way of a teacher who works by keys alone: a class's pupils
// imported from the school office's file and the reports made, each result announced.
#include "addon-base/TemplateSlots.h"
#include "addon-base/tavikfiles.h"
#include "dialog-frames/tests/KeyDriving.h"
#include "host/app/ClassTab.h"
#include "host/app/HostHelp.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "host/tests/AccessibilityFixture.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/AccessibleStyle.h"
#include "platform/widgets/AppStyler.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/wordprocessor/WordApplication.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/AccessibilityAudit.h"
#include "testsupport/gui/ModalExpectations.h"
#include "testsupport/gui/UserActions.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using AccessibilityFixture::Accessibility;
using AccessibilityFixture::HostSession;
using testsupport::child;

// The walk finds what it is to find: a picture button named by a symbol and one named by its
// object name, a field nothing labels, a list without a name.
TEST_F(Accessibility, AuditFindsUnnamedSymbolAndUnlabelledControls) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* symbol = new QToolButton(&window);
    symbol->setText(QStringLiteral("…"));
    auto* picture = new QToolButton(&window);
    picture->setObjectName(QStringLiteral("HIN"));
    picture->setText(QStringLiteral("HIN"));
    picture->setToolButtonStyle(Qt::ToolButtonIconOnly);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("Feldchar"));
    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("Felderimport"));
    auto* label = new QLabel(QStringLiteral("&Name"), &window);
    auto* named = new QLineEdit(&window);
    named->setObjectName(QStringLiteral("benannt"));
    label->setBuddy(named);
    for (QWidget* w :
         {static_cast<QWidget*>(symbol), static_cast<QWidget*>(picture), static_cast<QWidget*>(field),
          static_cast<QWidget*>(list), static_cast<QWidget*>(label), static_cast<QWidget*>(named)})
        layout->addWidget(w);
    window.show();
    const QString faults = testsupport::accessibilityFaults(&window).join(u'\n');
    EXPECT_TRUE(faults.contains(QStringLiteral("mit einem Zeichen benannt: QToolButton")));
    EXPECT_TRUE(faults.contains(QStringLiteral("mit dem Objektnamen benannt: QToolButton „HIN“")));
    EXPECT_TRUE(faults.contains(QStringLiteral("ohne Namen: QLineEdit „Feldchar“")));
    EXPECT_TRUE(faults.contains(QStringLiteral("ohne Beschriftung (Label-Beziehung): QLineEdit „Feldchar“")));
    EXPECT_TRUE(faults.contains(QStringLiteral("ohne Namen: QListWidget „Felderimport“")));
    EXPECT_FALSE(faults.contains(QStringLiteral("„benannt“"))) << faults.toStdString();
}

// The compound fields: the box one types into carries its label's name and relation, the
// button says what it does.
TEST_F(Accessibility, FileAndDateFieldsNameTheirBoxAndButton) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* fileLabel = new QLabel(QStringLiteral("&Excel Datei"), &window);
    auto* file = new platform::FileNameEdit(&window);
    fileLabel->setBuddy(file);
    auto* dateLabel = new QLabel(QStringLiteral("&Zeugnisdatum"), &window);
    auto* date = new platform::DateEdit(&window);
    dateLabel->setBuddy(date);
    for (QWidget* w : {static_cast<QWidget*>(fileLabel), static_cast<QWidget*>(file),
                       static_cast<QWidget*>(dateLabel), static_cast<QWidget*>(date)})
        layout->addWidget(w);
    window.show();

    struct Case {
        QWidget* box;
        QWidget* button;
        QLabel* label;
        QString name;
        QString buttonName;
    } cases[] = {{file->lineEdit(), file->browseButton(), fileLabel, QStringLiteral("Excel Datei"),
                  QStringLiteral("Datei wählen")},
                 {date->lineEdit(), date->calendarButton(), dateLabel, QStringLiteral("Zeugnisdatum"),
                  QStringLiteral("Kalender öffnen")}};
    for (const Case& c : cases) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(c.box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->role(), QAccessible::EditableText);
        EXPECT_EQ(box->text(QAccessible::Name), c.name);
        const auto labels = box->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << c.name.toStdString();
        EXPECT_EQ(labels.constFirst().first->object(), c.label);
        ASSERT_NE(box->textInterface(), nullptr);
        QTest::keyClicks(c.box, QStringLiteral("12"));
        EXPECT_TRUE(box->text(QAccessible::Value).startsWith(QStringLiteral("12"))) << c.name.toStdString();
        EXPECT_EQ(box->textInterface()->text(0, 2), QStringLiteral("12"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(c.button)->text(QAccessible::Name), c.buttonName);
    }
    EXPECT_EQ(testsupport::accessibilityFaults(&window), QStringList());
}

// Every window of the program, one row each: the main window on its three tabs, the dialogs of
// the three add-ons and the host, the calendar, the help window.
TEST_F(Accessibility, EveryWindowNamesItsControlsAndLabelsItsFields) {
    HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
    host::MainWindow& window = *session.window;
    std::vector<std::string> faults;
    QStringList seen;
    const auto audit = [&](const QString& row, QWidget* w) {
        seen << row;
        const std::string found = faultsOf(row, w);
        if (!found.empty())
            faults.push_back(found);
    };
    const auto dialog = [&](const QString& row, const QString& modal, const std::function<void()>& open,
                            const std::function<void(QWidget*)>& inside = {}) {
        modals.expect(modal, [&, row, inside](QWidget* w) {
            audit(row, w);
            if (inside)
                inside(w);
            if (w->isVisible())
                QTest::keyClick(w, Qt::Key_Escape);
        });
        open();
        modals.verify();
    };

    for (int tab = 0; tab < 3; ++tab) {
        window.goToTab(tab);
        audit(QStringLiteral("Hauptfenster, Reiter ") + window.tabs()->tabText(tab), &window);
    }
    dialog(QStringLiteral("Textexport"), QStringLiteral("frmexport"),
           [&] { action(window, "tavikcsvimex_1")->trigger(); });
    dialog(QStringLiteral("Textimport"), QStringLiteral("Asciiimport"),
           [&] { action(window, "tavikcsvimex_2")->trigger(); });
    dialog(QStringLiteral("Excel-Export"), QStringLiteral("fexcel"),
           [&] { action(window, "tavikexcelimex_1")->trigger(); });
    dialog(QStringLiteral("Excel-Import"), QStringLiteral("Fexcelim"),
           [&] { action(window, "tavikexcelimex_2")->trigger(); });
    dialog(
        QStringLiteral("Zeugnis-Steuerdatei"), QStringLiteral("fexcel"),
        [&] { action(window, "Tavikwordzeugnis_1")->trigger(); },
        [&](QWidget* form) {
            // The calendar of a date field, and the template dialog after Starten.
            auto* date = form->findChild<platform::DateEdit*>();
            ASSERT_NE(date, nullptr);
            dialog(QStringLiteral("Kalender"), QStringLiteral("DateDialog"),
                   [&] { date->calendarButton()->click(); });
            child<platform::FileNameEdit>(form, "Excelfile")->setFileName(QStringLiteral("Zeugnisse"));
            // The demo class lacks marks: the check before printing lists them.
            modals.expect(QStringLiteral("Meldung"), [&](QWidget* check) {
                audit(QStringLiteral("Vor dem Druck prüfen"), check);
                QTest::keyClick(check, Qt::Key_Return);
            });
            modals.expect(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
                audit(QStringLiteral("Zeugnisvorlage"), gen);
                modals.expect(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
                    audit(QStringLiteral("Zeugnisdokument"), where);
                    QTest::keyClick(where, Qt::Key_Escape);
                });
                QTest::keyClick(gen, Qt::Key_Return);
                if (gen->isVisible())
                    QTest::keyClick(gen, Qt::Key_Escape);
            });
            QTest::keyClick(form, Qt::Key_Return);
        });
    dialog(QStringLiteral("Zeugnisvorlagen"), QStringLiteral("Zeugnisvorlagen"), [&] {
        window.findChild<QMenu*>(QStringLiteral("MenuEinstellungen"))->actions().constFirst()->trigger();
    });
    dialog(QStringLiteral("Schulserver"), QStringLiteral("Mit Schulserver verbinden"),
           [&] { action(window, "Schulserver")->trigger(); });

    action(window, "HilfeInhalt")->trigger();
    QWidget* help = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("LXHelp") && w->isVisible())
                help = w;
        return help != nullptr;
    }));
    audit(QStringLiteral("Hilfe"), help);
    help->close();

    EXPECT_EQ(seen.size(), 15) << seen.join(u',').toStdString();
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
}

} // namespace

namespace {

// F1 on the main window opens the help page of its tab with the keys in the help window: Tab
// goes through the page's links to the buttons below it, Escape closes it and the keys are back
// in the main window.
TEST_F(Accessibility, HelpWindowByKeysAlone) {
    HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
    host::MainWindow& window = *session.window;
    window.goToTab(0);
    keydriving::press(window, Qt::Key_F1);
    QWidget* help = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("LXHelp") && w->isVisible())
                help = w;
        return help != nullptr && QApplication::focusWidget() &&
               help->isAncestorOf(QApplication::focusWidget());
    })) << keydriving::focusName(QApplication::focusWidget()).toStdString();
    QStringList stops;
    for (int i = 0; i < 300 && !stops.contains(QStringLiteral("Closebutton")); ++i) {
        keydriving::press(*help, Qt::Key_Tab);
        const QString now = keydriving::focusName(QApplication::focusWidget());
        if (stops.isEmpty() || stops.back() != now)
            stops << now;
    }
    EXPECT_EQ(stops.mid(stops.indexOf(QStringLiteral("Gehe_Zurueck"))),
              (QStringList{QStringLiteral("Gehe_Zurueck"), QStringLiteral("Homebtn"),
                           QStringLiteral("Gehe_vor"), QStringLiteral("Closebutton")}))
        << stops.join(u',').toStdString();
    keydriving::press(*help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == &window; }));
}

} // namespace

namespace {

// The check cells (Fahrschüler, Versetzt) tell a screen reader that they are check boxes and
// how they stand, the unticked ones too, also in a class opened read-only.
TEST_F(Accessibility, CheckCellsReportTheirStateTickedOrNot) {
    for (const bool readOnly : {false, true}) {
        if (readOnly)
            QFile::setPermissions(dir.file(QStringLiteral("demo.sqlite")), QFileDevice::ReadOwner);
        HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
        ASSERT_EQ(session.db->readOnly(), readOnly);
        const std::pair<QTableView*, QString> columns[] = {
            {session.window->pupilView(), QStringLiteral("Fahrschüler")},
            {session.window->markView(), QStringLiteral("Versetzt")}};
        for (const auto& [view, heading] : columns) {
            int column = -1;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (view->model()->headerData(c, Qt::Horizontal).toString() == heading)
                    column = c;
            ASSERT_GE(column, 0) << heading.toStdString();
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
            ASSERT_NE(table, nullptr);
            ASSERT_NE(table->tableInterface(), nullptr);
            int ticked = 0;
            int unticked = 0;
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
                ASSERT_NE(cell, nullptr);
                const int state = view->model()->index(row, column).data(Qt::CheckStateRole).toInt();
                const std::string where =
                    heading.toStdString() + " row " + std::to_string(row) + (readOnly ? " read-only" : "");
                EXPECT_TRUE(cell->state().checkable) << where;
                EXPECT_EQ(bool(cell->state().checked), state == Qt::Checked) << where;
                EXPECT_FALSE(cell->text(QAccessible::Name).isEmpty()) << where;
                ++(state == Qt::Checked ? ticked : unticked);
            }
            EXPECT_GT(ticked + unticked, 0) << heading.toStdString();
            if (heading == QStringLiteral("Fahrschüler")) {
                EXPECT_GT(ticked, 0);
                EXPECT_GT(unticked, 0);
            }
        }
    }
}

} // namespace

namespace {

// Tab moves from cell to cell and leaves the class tables from the last cell (Shift+Tab from
// the first), also while the last cell is edited, whose value is stored then; Ctrl+Tab goes to
// the next tab.
TEST_F(Accessibility, TabLeavesTheClassTables) {
    HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
    host::MainWindow& window = *session.window;
    for (QTableView* view : {window.pupilView(), window.markView()}) {
        window.goToTab(view == window.pupilView() ? 0 : 1);
        QAbstractItemModel* model = view->model();
        const int lastRow = model->rowCount() - 1;
        const int lastColumn = model->columnCount() - 1;
        ASSERT_GT(lastRow, 0);
        view->setCurrentIndex(model->index(lastRow, lastColumn - 1));
        keydriving::press(window, Qt::Key_Tab);
        EXPECT_EQ(view->currentIndex(), model->index(lastRow, lastColumn))
            << view->objectName().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), view);
        keydriving::press(window, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), view) << view->objectName().toStdString();
        EXPECT_FALSE(view->isAncestorOf(QApplication::focusWidget()));

        view->setFocus(Qt::OtherFocusReason);
        view->setCurrentIndex(model->index(0, 0));
        keydriving::press(window, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), view) << view->objectName().toStdString();
    }

    // The last mark of the last pupil, typed and left with Tab.
    window.goToTab(1);
    QTableView* marks = window.markView();
    const QModelIndex last =
        marks->model()->index(marks->model()->rowCount() - 1, marks->model()->columnCount() - 1);
    marks->setCurrentIndex(last);
    testsupport::typeKeys(marks, QStringLiteral("2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return marks->isAncestorOf(QApplication::focusWidget()); }));
    keydriving::press(window, Qt::Key_Tab);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return QApplication::focusWidget() != marks && !marks->isAncestorOf(QApplication::focusWidget());
    })) << keydriving::focusName(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(last.data().toString(), QStringLiteral("2"));

    keydriving::press(window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window.tabs()->currentIndex(), 2);
}

} // namespace

namespace {

// The strongest contrast between a widget's pixels without and with the focus: the focus
// indicator needs 3:1 against what was there before.
double focusContrast(QWidget* widget) {
    widget->window()->setFocus();
    widget->clearFocus();
    QApplication::processEvents();
    const QImage before = widget->grab().toImage();

    // As Tab gives it: the window shows keyboard focus from then on.
    widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    // A window manager may still be activating the window, which gives the focus back to where
    // it stood before.
    testsupport::waitUntil([widget] {
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        return widget->hasFocus();
    });
    const QImage after = widget->grab().toImage();
    double best = 1.0;
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                best =
                    std::max(best, platform::contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)));
    // With TAVIK_SCREENSHOTS set to a folder, the window with the focused control is saved there.
    const QString folder = qEnvironmentVariable("TAVIK_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        widget->window()->grab().save(QDir(folder).filePath(
            QStringLiteral("fokus-%1-%2.png").arg(widget->window()->objectName(), widget->objectName())));
    }
    return best;
}

// Every kind of button shows where the focus is: push buttons of the bottom bar, picture
// buttons, the browse and calendar buttons of the compound fields, check boxes, radio buttons,
// the help window's buttons and the main window's.
TEST_F(Accessibility, FocusIsVisibleOnEveryButtonKind) {
    platform::AccessibleStyle::install();
    HostSession session(app, dir.file(QStringLiteral("demo.sqlite")));
    host::MainWindow& window = *session.window;
    QStringList weak;
    const auto check = [&](QWidget* widget, const QString& kind) {
        ASSERT_TRUE(widget->isEnabled()) << kind.toStdString();
        const double contrast = focusContrast(widget);
        std::cout << kind.toStdString() << ": " << contrast << ":1\n";
        if (contrast < 3.0)
            weak << QStringLiteral("%1 (%2:1)").arg(kind).arg(contrast, 0, 'f', 2);
    };
    modals.expect(QStringLiteral("Asciiimport"), [&](QWidget* form) {
        // A window manager activates a new window after a moment; only the active window shows
        // its focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        check(child<QPushButton>(form, "Cancelbtn"), QStringLiteral("Knopf der unteren Leiste"));
        check(child<platform::FileNameEdit>(form, "Importdatei")->browseButton(),
              QStringLiteral("Datei wählen"));
        check(child<QToolButton>(form, "Uebereinstimmung"), QStringLiteral("Bildknopf"));
        check(child<QWidget>(form, "Feldnamen"), QStringLiteral("Kontrollkästchen"));
        check(child<QWidget>(form, "Absatztrenner"), QStringLiteral("Optionsfeld"));
        QTest::keyClick(form, Qt::Key_Escape);
    });
    action(window, "tavikcsvimex_2")->trigger();
    modals.verify();
    modals.expect(QStringLiteral("fexcel"), [&](QWidget* form) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        auto* date = form->findChild<platform::DateEdit*>();
        ASSERT_NE(date, nullptr);
        check(date->calendarButton(), QStringLiteral("Kalender öffnen"));
        check(child<QPushButton>(form, "Closebtn"), QStringLiteral("Schliessen"));
        QTest::keyClick(form, Qt::Key_Escape);
    });
    action(window, "Tavikwordzeugnis_1")->trigger();
    modals.verify();

    // The offscreen platform gives the activation back to no window by itself.
    keydriving::showActive(window);
    window.goToTab(2);
    check(child<QPushButton>(window.classTab(), "FachHinzufuegen"), QStringLiteral("Knopf im Hauptfenster"));
    action(window, "HilfeInhalt")->trigger();
    QWidget* help = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("LXHelp") && w->isVisible())
                help = w;
        return help != nullptr;
    }));
    check(child<QToolButton>(help, "Homebtn"), QStringLiteral("Knopf des Hilfefensters"));
    help->close();
    EXPECT_TRUE(weak.isEmpty()) << weak.join(QStringLiteral(", ")).toStdString();
}

} // namespace
