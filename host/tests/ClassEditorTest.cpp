#include "host/editor/ClassEditor.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/editor/EditHistory.h"
#include "host/editor/RecentClasses.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "testsupport/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

using host::ClassEditor;

// The demo class in a fresh file, edited through the class editor and read back with plain SQL
// on a second connection, as another program would see it.
class ClassEditing : public ::testing::Test {
protected:
    ClassEditing() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        host::createDemoClass(path);
        db = host::ClassDatabase::open(path, false);
        editor = std::make_unique<ClassEditor>(*db);
    }

    QList<QVariantList> sql(const QString& query, const QVariantList& params = {}) {
        auto other = platform::data::Connection::openSqlite(path, false);
        return other->select(query, params);
    }
    qint64 pupil(const QString& name, const QString& firstName) {
        return sql("SELECT rowid FROM Namen WHERE Name = ? AND Vorname = ?", {name, firstName})
            .value(0)
            .value(0)
            .toLongLong();
    }
    int column(const char* name) { return editor->columnIndex(QString::fromUtf8(name)); }

    testsupport::TempDir dir;
    QString path = dir.file("klasse.sqlite");
    std::unique_ptr<host::ClassDatabase> db;
    std::unique_ptr<ClassEditor> editor;
};

TEST(MarkText, OneToSixWithAnOptionalDecimal) {
    const struct {
        const char* text;
        double mark;
    } good[] = {{"1", 1}, {"2,5", 2.5}, {"2.5", 2.5}, {" 3 ", 3}, {"6", 6}, {"6,0", 6}, {"1,75", 1.75}};
    for (const auto& c : good) {
        const auto mark = host::parseMark(QString::fromUtf8(c.text));
        ASSERT_TRUE(mark.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*mark, c.mark) << c.text;
    }
    EXPECT_FALSE(host::parseMark("").has_value());
    for (const char* bad : {"7", "0", "abc", "2,,5", "6,5", "-1", "2,5,1", "1e0", "３"})
        EXPECT_THROW(host::parseMark(QString::fromUtf8(bad)), platform::Error) << bad;
    EXPECT_EQ(host::markText(2.5), "2,5");
    EXPECT_EQ(host::markText(3.0), "3");
    EXPECT_EQ(host::markText(QVariant()), "");
}

TEST_F(ClassEditing, ANewNameTakesThePupilsReportRowAlong) {
    const qint64 jan = pupil("Meier", "Jan");
    editor->setPupilValue(jan, column("Vorname"), QString("Johann"));
    editor->setPupilValue(jan, column("Name"), QString("Meyer"));
    EXPECT_EQ(
        sql("SELECT count(*) FROM Zeugnis WHERE NAME = 'Meyer' AND VORNAME = 'Johann'").value(0).value(0), 1);
    // Jana keeps her own row and marks; Jan's marks went with his new name.
    EXPECT_EQ(
        sql("SELECT Mathematik FROM Zeugnis WHERE NAME = 'Meier' AND VORNAME = 'Jana'").value(0).value(0),
        1.5);
    EXPECT_EQ(sql("SELECT Mathematik FROM Zeugnis WHERE VORNAME = 'Johann'").value(0).value(0), 1.0);
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE VORNAME = 'Jan'").value(0).value(0), 0);
}

TEST_F(ClassEditing, FieldsAreCheckedByTheirTypeAndStoredExactly) {
    EXPECT_EQ(editor->parseField(column("Geburtsdatum"), "15.03.2016"), QDate(2016, 3, 15));
    EXPECT_THROW(editor->parseField(column("Geburtsdatum"), "31.02.2016"), platform::Error);
    EXPECT_THROW(editor->parseField(column("Geschwister"), "zwei"), platform::Error);
    EXPECT_EQ(editor->parseField(column("Fahrschueler"), "Wahr"), true);
    const qint64 lena = pupil("Müller", "Lena");
    const QString longName(10000, QChar(u'ß'));
    editor->setPupilValue(lena, column("Name"), longName);
    editor->setPupilValue(lena, column("Bemerkung"), QString("Zeile 1\nZeile 2"));
    EXPECT_EQ(sql("SELECT Name, Bemerkung FROM Namen WHERE rowid = ?", {lena}).value(0),
              (QVariantList{longName, "Zeile 1\nZeile 2"}));
}

TEST_F(ClassEditing, MarksBelongToOnePupilAndTheFirstMarkCreatesTheRow) {
    const auto pupils = editor->loadPupils();
    const auto marks = editor->loadMarks(pupils);
    const int subjects = int(editor->subjects().size());
    ASSERT_EQ(subjects, 8);
    // Jan and Jana Meier each get their own row although the table lists Jana first.
    for (int i = 0; i < pupils.size(); ++i) {
        const QString first = pupils[i].values[column("Vorname")].toString();
        if (first == "Jan") {
            EXPECT_EQ(marks[i].marks[1], 1.0);
        } else if (first == "Jana") {
            EXPECT_EQ(marks[i].marks[1], 1.5);
        } else if (first == "Zoë") {
            EXPECT_EQ(marks[i].reportRowId, 0);
        }
    }
    const qint64 zoe = pupil("Lange", "Zoë");
    const qint64 row = editor->setMark(zoe, "Deutsch", 2.5);
    EXPECT_NE(row, 0);
    EXPECT_EQ(editor->setMark(zoe, "Versetzt", true), row);
    EXPECT_EQ(sql("SELECT Deutsch, Versetzt FROM Zeugnis WHERE NAME = 'Lange'").value(0),
              (QVariantList{2.5, 1}));
    EXPECT_THROW(editor->setMark(zoe, "Latein", 1.0), platform::Error);
}

TEST_F(ClassEditing, TwoPupilsOfTheSameNameEachGetOneRow) {
    const qint64 first = pupil("Koch", "Leon");
    QVector<QVariant> values(editor->pupilColumns().size());
    values[column("Name")] = "Koch";
    values[column("Vorname")] = "Leon";
    const qint64 second = editor->addPupil(values);
    EXPECT_EQ(editor->reportRowOf(second), 0); // the existing row belongs to the first Leon
    const qint64 own = editor->setMark(second, "Deutsch", 1.0);
    EXPECT_NE(own, editor->reportRowOf(first));
    EXPECT_EQ(
        sql("SELECT Deutsch FROM Zeugnis WHERE rowid = ?", {editor->reportRowOf(first)}).value(0).value(0),
        4.5);
}

TEST_F(ClassEditing, ADeletedPupilTakesTheReportRowAndComesBackWithIt) {
    const qint64 jan = pupil("Meier", "Jan");
    const host::PupilSnapshot snapshot = editor->deletePupil(jan);
    EXPECT_EQ(sql("SELECT count(*) FROM Namen").value(0).value(0), 24);
    EXPECT_EQ(sql("SELECT count(*) FROM Zeugnis WHERE VORNAME = 'Jan'").value(0).value(0), 0);
    editor->restorePupil(snapshot);
    EXPECT_EQ(pupil("Meier", "Jan"), jan);
    EXPECT_EQ(sql("SELECT Mathematik FROM Zeugnis WHERE VORNAME = 'Jan'").value(0).value(0), 1.0);
}

TEST_F(ClassEditing, SubjectsAreAddedRenamedAndRemovedWithTheirMarks) {
    editor->addSubject("Werken");
    EXPECT_EQ(editor->subjects().last(), "Werken");
    EXPECT_THROW(editor->addSubject("deutsch"), platform::Error);
    EXPECT_THROW(editor->addSubject("  "), platform::Error);
    editor->renameSubject("Sachunterricht", "Heimat- und Sachkunde");
    EXPECT_EQ(editor->subjects().at(2), "Heimat- und Sachkunde");
    EXPECT_EQ(sql("SELECT count(\"Heimat- und Sachkunde\") FROM Zeugnis").value(0).value(0), 24);
    EXPECT_EQ(editor->markCount("Englisch"), 23);
    const host::SubjectSnapshot removed = editor->removeSubject("Englisch");
    EXPECT_FALSE(editor->subjects().contains("Englisch"));
    EXPECT_EQ(
        sql("SELECT count(*) FROM pragma_table_info('Zeugnis') WHERE name = 'Englisch'").value(0).value(0),
        0);
    editor->restoreSubject(removed);
    EXPECT_EQ(editor->subjects().at(3), "Englisch"); // back in its place
    EXPECT_EQ(editor->markCount("Englisch"), 23);
}

TEST_F(ClassEditing, UndoAndRedoReplayChangesOneByOne) {
    host::EditHistory history;
    const qint64 lena = pupil("Müller", "Lena");
    const int name = column("Name");
    editor->setPupilValue(lena, name, QString("Möller"));
    history.record(
        "Name", [&] { editor->setPupilValue(lena, name, QString("Müller")); },
        [&] { editor->setPupilValue(lena, name, QString("Möller")); });
    editor->addSubject("Werken");
    history.record(
        "Fach", [&] { editor->removeSubject("Werken"); }, [&] { editor->addSubject("Werken"); });
    history.undo();
    EXPECT_FALSE(editor->subjects().contains("Werken"));
    history.undo();
    EXPECT_EQ(sql("SELECT Name FROM Namen WHERE rowid = ?", {lena}).value(0).value(0), "Müller");
    EXPECT_FALSE(history.canUndo());
    history.redo();
    history.redo();
    EXPECT_EQ(sql("SELECT Name FROM Namen WHERE rowid = ?", {lena}).value(0).value(0), "Möller");
    EXPECT_TRUE(editor->subjects().contains("Werken"));
}

TEST_F(ClassEditing, ALockedFileKeepsTheValueAndTheHistory) {
    auto other = platform::data::Connection::openSqlite(path, false);
    other->execute("BEGIN IMMEDIATE"); // readers go on, writers wait
    host::EditHistory history;
    const qint64 leon = pupil("Koch", "Leon");
    history.record(
        "x", [&] { editor->setPupilValue(leon, column("Ort"), QString("Pirna")); }, [] {});
    try {
        editor->setPupilValue(leon, column("Ort"), QString("Meißen"));
        ADD_FAILURE() << "a locked file must refuse the change";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("anderen Programm")) << e.message().toStdString();
    }
    EXPECT_THROW(history.undo(), platform::Error);
    EXPECT_TRUE(history.canUndo()); // the failed undo stays to be tried again
    other->execute("ROLLBACK");
    EXPECT_EQ(sql("SELECT Ort FROM Namen WHERE Name = 'Koch'").value(0).value(0), "Dresden");
}

TEST(ClassFiles, MissingTablesAreOfferedAndOtherFilesRefused) {
    testsupport::TempDir dir;
    {
        auto c = platform::data::Connection::openSqlite(dir.file("nur-namen.sqlite"), true);
        c->execute("CREATE TABLE Namen (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40), Vorname "
                   "VARCHAR(40))");
        c->execute("INSERT INTO Namen (Name, Vorname) VALUES ('Roth', 'Ida')");
    }
    auto db = host::ClassDatabase::open(dir.file("nur-namen.sqlite"), false);
    EXPECT_EQ(db->missingTables(), (QStringList{"Zeugnis", "Faecher", "Klassendaten"}));
    db->addMissingTables();
    EXPECT_TRUE(db->missingTables().isEmpty());
    EXPECT_EQ(ClassEditor(*db).subjects().size(), 8);
    EXPECT_EQ(db->connection().select("SELECT Vorname FROM Namen").value(0).value(0), "Ida");

    QFile text(dir.file("liste.sqlite"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Name;Vorname\nRoth;Ida\n");
    text.close();
    EXPECT_THROW(host::ClassDatabase::open(dir.file("liste.sqlite"), false), platform::Error);
}

TEST(ClassFiles, AWriteProtectedFileOpensReadOnly) {
    testsupport::TempDir dir;
    const QString path = dir.file("nur-lesen.sqlite");
    host::createDemoClass(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto db = host::ClassDatabase::open(path, false);
    EXPECT_TRUE(db->readOnly());
    ClassEditor editor(*db);
    EXPECT_EQ(editor.loadPupils().size(), 25);
    EXPECT_THROW(editor.addSubject("Werken"), platform::Error);
    EXPECT_THROW(editor.setPupilValue(editor.loadPupils().first().rowId, 0, QString("X")), platform::Error);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(RecentClasses, NewestFirstOnceAndTheLastOneThatStillExists) {
    testsupport::clearSettings();
    testsupport::TempDir dir;
    EXPECT_TRUE(host::recentclasses::neverOpened());
    for (const char* name : {"a.sqlite", "b.sqlite"}) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    host::recentclasses::remember(dir.file("a.sqlite"));
    host::recentclasses::remember(dir.file("b.sqlite"));
    host::recentclasses::remember(dir.file("a.sqlite"));
    EXPECT_EQ(host::recentclasses::list(), (QStringList{dir.file("a.sqlite"), dir.file("b.sqlite")}));
    QFile::remove(dir.file("a.sqlite"));
    EXPECT_EQ(host::recentclasses::lastOpened(), dir.file("b.sqlite"));
    for (int i = 0; i < 10; ++i)
        host::recentclasses::remember(dir.file(QString("k%1.sqlite").arg(i)));
    EXPECT_EQ(host::recentclasses::list().size(), host::recentclasses::kMaxEntries);
    testsupport::clearSettings();
}

} // namespace

// A new class has no class data yet: what the Klasse tab read is empty, and the first fields the
// teacher leaves are stored one by one, not refused as changed by someone else.
TEST(NewClassData, TheFirstFieldsOfANewClassAreStored) {
    testsupport::TempDir dir;
    auto db = host::ClassDatabase::open(dir.file("neu.sqlite"), true);
    ClassEditor editor(*db);
    host::ClassInfo shown = db->info();
    ASSERT_TRUE(shown.kennung.isEmpty());
    host::ClassInfo next = shown;
    next.kennung = QStringLiteral("3b 2026/27");
    editor.setClassInfo(next, shown);
    shown = next;
    next.klassenstufe = QStringLiteral("3b");
    editor.setClassInfo(next, shown);
    EXPECT_EQ(db->info().kennung, QStringLiteral("3b 2026/27"));
    EXPECT_EQ(db->info().klassenstufe, QStringLiteral("3b"));
}
