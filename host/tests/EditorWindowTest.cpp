#include "host/app/ClassTab.h"
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "host/editor/EditHistory.h"
#include "host/editor/RecentClasses.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/widgets/AppStyler.h"
#include "testsupport/gui/GuiTestBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// tavikhost's main window on the demo class, driven by keys and clicks; the file is read back
// with plain SQL on a connection of its own.
class EditorWindow : public testsupport::GuiTestBase {
protected:
    explicit EditorWindow(bool readOnly = false) {
        host::createDemoClass(path);
        if (readOnly)
            QFile::setPermissions(path, QFileDevice::ReadOwner);
        db = host::ClassDatabase::open(path, false);
        cb = tavik::InterfaceRef<tavik::Icallback>(
            new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
        addons = std::make_unique<host::AddonHost>(dir.path(), app, cb.get());
        window = std::make_unique<host::MainWindow>(*db, *addons, app);
        app.setMainWindow(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~EditorWindow() override {
        app.setMainWindow(nullptr);
        window.reset();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QVariant sql(const QString& query, const QVariantList& params = {}) {
        auto other = platform::data::Connection::openSqlite(path, false);
        return other->select(query, params).value(0).value(0);
    }
    // Answers the question box titled `title` with "Ja" and records its text.
    void answerQuestion(const QString& title, QString* text) {
        whenModal(title, [text](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            testsupport::click(box->button(QMessageBox::Yes));
        });
    }
    QTableView* pupils() { return window->pupilView(); }
    QTableView* marks() { return window->markView(); }
    QWidget* focus() { return QApplication::focusWidget(); }
    // Types into the current cell as a user does, each key to the widget with the focus: the
    // first key opens the cell's editor unless Tab already did.
    void type(QTableView* view, const QString& text, Qt::Key end = Qt::Key_Return) {
        QTest::keyClicks(focus() ? focus() : view, text.left(1));
        ASSERT_NE(qobject_cast<QLineEdit*>(focus()), nullptr) << "typing opens the cell's editor";
        QTest::keyClicks(focus(), text.mid(1));
        QTest::keyClick(focus(), end);
        QApplication::processEvents();
    }
    int headerColumn(QTableView* view, const QString& name) {
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->headerData(c, Qt::Horizontal).toString() == name)
                return c;
        return -1;
    }
    void goTo(QTableView* view, int row, const QString& column) {
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row, headerColumn(view, column)));
    }

    QString path = dir.file("klasse.sqlite");
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> cb;
    host::HostApplication app;
    std::unique_ptr<host::AddonHost> addons;
    std::unique_ptr<host::MainWindow> window;
};

TEST_F(EditorWindow, OpensOnTheFirstPupilsNameAndTypingStoresAndMovesDown) {
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(focus(), pupils());
    const QModelIndex start = pupils()->currentIndex();
    EXPECT_EQ(start.row(), 0);
    EXPECT_EQ(pupils()->model()->headerData(start.column(), Qt::Horizontal).toString(), "Name");
    type(pupils(), "Meyer");
    EXPECT_EQ(sql("SELECT Name FROM Namen WHERE Vorname = 'Jan'"), "Meyer");
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE NAME = 'Meyer' AND VORNAME = 'Jan'"), 1);
    EXPECT_EQ(pupils()->currentIndex().row(), 1);
    EXPECT_TRUE(window->windowTitle().contains("klasse.sqlite"));
    EXPECT_TRUE(window->windowTitle().contains("3a"));
}

TEST_F(EditorWindow, ARefusedValueKeepsTheCellInEditingAndChangesNothing) {
    goTo(pupils(), 0, "Geburtsdatum");
    type(pupils(), "31.02.2016");
    auto* editor = qobject_cast<QLineEdit*>(focus());
    ASSERT_NE(editor, nullptr) << "the cell stays in editing";
    EXPECT_EQ(editor->text(), "31.02.2016");
    EXPECT_FALSE(window->statusBar()->currentMessage().isEmpty());
    EXPECT_EQ(sql("SELECT Geburtsdatum FROM Namen WHERE Vorname = 'Jan'"), "2016-03-15");
    QTest::keyClick(editor, Qt::Key_Escape);

    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
    EXPECT_EQ(focus(), marks());
    EXPECT_EQ(marks()->model()->headerData(marks()->currentIndex().column(), Qt::Horizontal).toString(),
              "Deutsch");
    for (const char* bad : {"7", "0", "abc", "2,,5"}) {
        type(marks(), bad);
        auto* cell = qobject_cast<QLineEdit*>(focus());
        ASSERT_NE(cell, nullptr) << bad;
        EXPECT_TRUE(window->statusBar()->currentMessage().contains("keine Note")) << bad;
        QTest::keyClick(cell, Qt::Key_Escape);
        QApplication::processEvents();
    }
    EXPECT_EQ(sql("SELECT Deutsch FROM Zeugnis WHERE VORNAME = 'Jan'"), 2.0);
}

// The gender typed as a teacher writes it is stored in its one form; another value and a text
// longer than its column stay in the cell with the reason in the status line.
TEST_F(EditorWindow, TypedGenderIsStoredAsWMOrDAndTooLongTextsAreRefused) {
    goTo(pupils(), 0, "Geschlecht");
    type(pupils(), "weiblich");
    EXPECT_EQ(sql("SELECT Geschlecht FROM Namen WHERE Vorname = 'Jan'"), "W");
    EXPECT_EQ(pupils()->model()->index(0, headerColumn(pupils(), "Geschlecht")).data().toString(), "W");
    const struct {
        const char* column;
        QString typed;
        const char* reason;
    } refused[] = {{"Geschlecht", QStringLiteral("0123"), "keine Angabe des Geschlechts"},
                   {"Religion", QString(21, u'r'), "höchstens 20 Zeichen"}};
    for (const auto& c : refused) {
        goTo(pupils(), 0, QString::fromLatin1(c.column));
        type(pupils(), c.typed);
        auto* cell = qobject_cast<QLineEdit*>(focus());
        ASSERT_NE(cell, nullptr) << c.column << ": the cell stays in editing";
        EXPECT_TRUE(window->statusBar()->currentMessage().contains(QString::fromUtf8(c.reason)))
            << window->statusBar()->currentMessage().toStdString();
        QTest::keyClick(cell, Qt::Key_Escape);
        QApplication::processEvents();
    }
    EXPECT_EQ(sql("SELECT Geschlecht FROM Namen WHERE Vorname = 'Jan'"), "W");
    EXPECT_EQ(sql("SELECT Religion FROM Namen WHERE Vorname = 'Jan'"), "ev.");
}

TEST_F(EditorWindow, MarksAreTypedClearedAndWordedAndUndoRedoFollowTheKeys) {
    window->goToTab(1);
    goTo(marks(), 0, "Deutsch");
    type(marks(), "2,5");
    EXPECT_EQ(sql("SELECT Deutsch FROM Zeugnis WHERE VORNAME = 'Jan'"), 2.5);
    marks()->setCurrentIndex(marks()->model()->index(0, headerColumn(marks(), "Mathematik")));
    EXPECT_EQ(window->gradeWording()->text(), "Mathematik: sehr gut");
    QTest::keyClick(marks(), Qt::Key_Delete);
    EXPECT_TRUE(sql("SELECT Mathematik FROM Zeugnis WHERE VORNAME = 'Jan'").isNull());

    // Zoë Lange has no report row: her first mark creates it (promoted, as promotion is the
    // rule); undo takes the mark back and leaves the row, which a colleague may use by now.
    const int zoe = int(marks()->model()->rowCount()) - 1;
    ASSERT_EQ(marks()->model()->index(zoe, 1).data().toString(), "Zoë");
    EXPECT_EQ(marks()->model()->index(zoe, 2).data(Qt::CheckStateRole), Qt::Unchecked);
    goTo(marks(), zoe, "Sport");
    type(marks(), "1");
    EXPECT_EQ(sql("SELECT Sport FROM Zeugnis WHERE VORNAME = 'Zoë'"), 1.0);
    EXPECT_EQ(sql("SELECT Versetzt FROM Zeugnis WHERE VORNAME = 'Zoë'"), 1);
    EXPECT_EQ(marks()->model()->index(zoe, 2).data(Qt::CheckStateRole), Qt::Checked);

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE VORNAME = 'Zoë'"), 1);
    EXPECT_TRUE(sql("SELECT Sport FROM Zeugnis WHERE VORNAME = 'Zoë'").isNull());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sql("SELECT Mathematik FROM Zeugnis WHERE VORNAME = 'Jan'"), 1.0);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sql("SELECT Deutsch FROM Zeugnis WHERE VORNAME = 'Jan'"), 2.0);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(sql("SELECT Deutsch FROM Zeugnis WHERE VORNAME = 'Jan'"), 2.5);
    EXPECT_EQ(sql("SELECT Sport FROM Zeugnis WHERE VORNAME = 'Zoë'"), 1.0);
    EXPECT_EQ(marks()->model()->index(zoe, headerColumn(marks(), "Sport")).data().toString(), "1");
}

// Jana Meier renamed to her classmate's first name and back: each child keeps her or his marks,
// on screen and in the file, whatever the names say in between.
TEST_F(EditorWindow, RenamingToAClassmatesNameAndUndoingKeepsEveryonesMarks) {
    const auto rowOf = [this](QTableView* view, const QString& firstName) {
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, headerColumn(view, "Vorname")).data().toString() == firstName &&
                view->model()->index(r, headerColumn(view, "Name")).data().toString() == "Meier")
                return r;
        return -1;
    };
    const auto shownMaths = [this, &rowOf](int row) {
        return marks()->model()->index(row, headerColumn(marks(), "Mathematik")).data().toString();
    };
    const qint64 janId = sql("SELECT Nummer FROM Namen WHERE Vorname = 'Jan'").toLongLong();
    const qint64 janaId = sql("SELECT Nummer FROM Namen WHERE Vorname = 'Jana'").toLongLong();
    const auto storedMaths = [this](qint64 pupil) {
        return sql("SELECT Mathematik FROM Zeugnis WHERE Schuelernummer = ?", {pupil});
    };
    const int jana = rowOf(pupils(), "Jana");
    const int jan = rowOf(pupils(), "Jan");
    ASSERT_GE(jana, 0);
    ASSERT_GE(jan, 0);
    goTo(pupils(), jana, "Vorname");
    type(pupils(), "Jan");
    EXPECT_EQ(sql("SELECT Vorname FROM Namen WHERE Nummer = ?", {janaId}), "Jan");
    EXPECT_EQ(storedMaths(janId), 1.0);
    EXPECT_EQ(storedMaths(janaId), 1.5);
    EXPECT_EQ(shownMaths(jan), "1");
    EXPECT_EQ(shownMaths(jana), "1,5");

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sql("SELECT Vorname FROM Namen WHERE Nummer = ?", {janaId}), "Jana");
    EXPECT_EQ(sql("SELECT VORNAME FROM Zeugnis WHERE Schuelernummer = ?", {janaId}), "Jana");
    EXPECT_EQ(storedMaths(janId), 1.0);
    EXPECT_EQ(storedMaths(janaId), 1.5);
    window->goToTab(1);
    EXPECT_EQ(shownMaths(rowOf(marks(), "Jan")), "1");
    EXPECT_EQ(shownMaths(rowOf(marks(), "Jana")), "1,5");
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(storedMaths(janaId), 1.5);
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE NAME = 'Meier'"), 2);
}

TEST_F(EditorWindow, PupilsAreAddedAndDeletedWithAQuestionThatNamesThem) {
    window->addPupil();
    EXPECT_EQ(pupils()->model()->rowCount(), 26);
    EXPECT_EQ(focus(), pupils());
    EXPECT_EQ(pupils()->currentIndex().row(), 25);
    type(pupils(), "Neu", Qt::Key_Tab);
    type(pupils(), "Nina");
    EXPECT_EQ(sql("SELECT count(*) FROM Namen WHERE Name = 'Neu' AND Vorname = 'Nina'"), 1);
    EXPECT_EQ(db->pupils().recordCount(), 26); // the add-ons' table sees the new pupil

    goTo(pupils(), 0, "Name");
    QString question;
    answerQuestion(QStringLiteral("Schüler löschen"), &question);
    window->deleteCurrentPupil();
    EXPECT_TRUE(question.contains("Jan Meier")) << question.toStdString();
    EXPECT_EQ(sql("SELECT count(*) FROM Namen WHERE Vorname = 'Jan'"), 0);
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE VORNAME = 'Jan'"), 0);
    window->undo();
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE VORNAME = 'Jan'"), 1);
    EXPECT_EQ(pupils()->model()->rowCount(), 26);
}

TEST_F(EditorWindow, SortingSearchingAndTheCountInTheStatusBar) {
    auto* header = pupils()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(headerColumn(pupils(), "Name")) + 5, 5));
    EXPECT_EQ(pupils()->model()->index(0, headerColumn(pupils(), "Name")).data().toString(), "Bauer");
    // German collation: Müller before Neumann, Schröder before Schulz.
    QStringList names;
    for (int r = 0; r < pupils()->model()->rowCount(); ++r)
        names << pupils()->model()->index(r, headerColumn(pupils(), "Name")).data().toString();
    EXPECT_LT(names.indexOf("Müller"), names.indexOf("Neumann"));
    EXPECT_LT(names.indexOf("Schröder"), names.indexOf("Schulz"));

    auto* search = window->findChild<QLineEdit*>("Suche");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, "mei");
    EXPECT_EQ(pupils()->model()->rowCount(), 2);
    EXPECT_EQ(marks()->model()->rowCount(), 2);
    bool shown = false;
    for (QLabel* l : window->statusBar()->findChildren<QLabel*>())
        shown = shown || l->text() == "2 von 25 Schülerinnen und Schüler";
    EXPECT_TRUE(shown);
}

TEST_F(EditorWindow, SubjectsAndClassDataAreEditedInTheKlasseTab) {
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    auto* kennung = qobject_cast<QLineEdit*>(focus());
    ASSERT_NE(kennung, nullptr);
    EXPECT_EQ(kennung->objectName(), "Kennung");
    kennung->selectAll();
    QTest::keyClicks(kennung, "Klasse 3b");
    QTest::keyClick(kennung, Qt::Key_Tab);
    EXPECT_EQ(sql("SELECT Kennung FROM Klassendaten"), "Klasse 3b");

    const int before = marks()->model()->columnCount();
    ASSERT_TRUE(window->classTab()->addSubject("Werken"));
    EXPECT_EQ(marks()->model()->columnCount(), before + 1);
    QString question;
    answerQuestion(QStringLiteral("Fach entfernen"), &question);
    ASSERT_TRUE(window->classTab()->removeSubject("Englisch"));
    EXPECT_TRUE(question.contains("23 eingetragene Noten")) << question.toStdString();
    EXPECT_EQ(marks()->model()->columnCount(), before);
    EXPECT_EQ(sql("SELECT count(*) FROM Faecher WHERE Fach = 'Englisch'"), 0);
    window->undo();
    EXPECT_EQ(sql("SELECT count(Englisch) FROM Zeugnis"), 23);
}

// A colleague changed the school's name while this window showed the old one: typing another
// is refused with the colleague's text, and the next field is stored on its own.
TEST_F(EditorWindow, ClassDataAColleagueChangedIsRefusedNotOverwritten) {
    platform::data::Connection::openSqlite(path, false)
        ->execute("UPDATE Klassendaten SET Schule = 'Grundschule an der Elbe'");
    window->goToTab(2);
    auto* schule = testsupport::child<QLineEdit>(window->classTab(), "Schule");
    schule->setFocus();
    schule->selectAll();
    QTest::keyClicks(schule, "Grundschule am Park");
    QTest::keyClick(schule, Qt::Key_Tab);
    const QString said = window->statusBar()->currentMessage();
    EXPECT_TRUE(said.contains("„Grundschule an der Elbe“")) << said.toStdString();
    EXPECT_TRUE(said.contains("nicht gespeichert")) << said.toStdString();
    EXPECT_EQ(sql("SELECT Schule FROM Klassendaten"), "Grundschule an der Elbe");
    auto* lehrer = testsupport::child<QLineEdit>(window->classTab(), "Klassenlehrer");
    lehrer->setFocus();
    lehrer->selectAll();
    QTest::keyClicks(lehrer, "Frau Petra Neumann");
    QTest::keyClick(lehrer, Qt::Key_Tab);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Klassendaten gespeichert.");
    EXPECT_EQ(sql("SELECT Klassenlehrer FROM Klassendaten"), "Frau Petra Neumann");
    EXPECT_EQ(sql("SELECT Schule FROM Klassendaten"), "Grundschule an der Elbe");
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(sql("SELECT Klassenlehrer FROM Klassendaten"), "Frau Sabine Krause");
    EXPECT_EQ(sql("SELECT Schule FROM Klassendaten"), "Grundschule an der Elbe");
    EXPECT_EQ(sql("SELECT count(*) FROM Klassendaten"), 1);
}

TEST_F(EditorWindow, ANewClassIsCreatedRememberedAndOpensEmpty) {
    QSignalSpy open(window.get(), &host::MainWindow::openClassRequested);
    const QString fresh = dir.file("neu.sqlite");
    ASSERT_TRUE(window->createClass(fresh));
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().value(0).toString(), fresh);
    EXPECT_TRUE(open.first().value(1).toBool());
    auto created = host::ClassDatabase::open(fresh, false);
    EXPECT_TRUE(created->missingTables().isEmpty());
    EXPECT_EQ(created->subjects().size(), 8);
    EXPECT_EQ(created->pupils().recordCount(), 0);

    whenModal(QStringLiteral("Neue Klasse"), [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        testsupport::click(box->button(QMessageBox::Ok));
    });
    EXPECT_FALSE(window->createClass(fresh)); // an existing file is never replaced
    EXPECT_EQ(open.count(), 1);
}

class ReadOnlyWindow : public EditorWindow {
protected:
    ReadOnlyWindow() : EditorWindow(true) {}
};

TEST_F(ReadOnlyWindow, ShowsTheClassWithANoteAndEditsNothing) {
    auto* note = window->findChild<QLabel*>("Schreibschutz");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(window->windowTitle().contains("schreibgeschützt"));
    QTest::keyClicks(pupils(), "X");
    EXPECT_EQ(qobject_cast<QLineEdit*>(focus()), nullptr);
    window->addPupil();
    EXPECT_EQ(pupils()->model()->rowCount(), 25);
    EXPECT_EQ(sql("SELECT Name FROM Namen WHERE Vorname = 'Jan'"), "Meier");
}

} // namespace
