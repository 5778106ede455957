// The class database and the class editor on both databases: a class file and a class schema on
// the PostgreSQL test server. Another teacher is a second connection to the same class.
#include "host/app/MarkTableModel.h"
#include "host/app/PupilTableModel.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/editor/ClassEditor.h"
#include "host/editor/EditHistory.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "report-cards/core/ClassMarks.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using host::ClassDatabase;
using host::ClassEditor;
using platform::data::Backend;

class ClassOnEitherDatabase : public ::testing::TestWithParam<Backend> {
protected:
    ClassOnEitherDatabase() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (GetParam() == Backend::Postgres) {
            // The schema name has a space, an umlaut and double quotes, so it works only if the
            // name is escaped wherever it goes into a URI or SQL.
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Klasse 3ä \"a\""));
            target = schema->uri();
        } else {
            target = dir.file("klasse.sqlite");
        }
        host::createDemoClass(target);
        db = ClassDatabase::open(target, false);
        editor = std::make_unique<ClassEditor>(*db);
    }
    // The default locale belongs to the whole process, so it goes back to C for the tests that
    // follow.
    ~ClassOnEitherDatabase() override { QLocale::setDefault(QLocale::c()); }

    // Looks the pupil up in a fresh load, so it goes by the name stored now: after a rename the
    // old name finds nothing and gives 0. With two pupils of the same names the first one wins.
    qint64 pupil(const QString& name, const QString& firstName) {
        for (const host::PupilRecord& p : editor->loadPupils())
            if (p.values.value(column("Name")) == name && p.values.value(column("Vorname")) == firstName)
                return p.rowId;
        return 0;
    }
    int column(const char* name) { return editor->columnIndex(QString::fromUtf8(name)); }

    // Another teacher: a connection of its own to the same class.
    struct Teacher {
        std::unique_ptr<ClassDatabase> db;
        std::unique_ptr<ClassEditor> editor;
    };
    Teacher colleague() const {
        Teacher t{ClassDatabase::open(target, false), nullptr};
        t.editor = std::make_unique<ClassEditor>(*t.db);
        return t;
    }
    // A pupil's marks as `seen` shows them.
    static host::MarkRecord marksOf(const ClassEditor& seen, qint64 pupilId) {
        const auto pupils = seen.loadPupils();
        const auto marks = seen.loadMarks(pupils);
        for (int i = 0; i < pupils.size(); ++i)
            if (pupils[i].rowId == pupilId)
                return marks[i];
        ADD_FAILURE() << "no pupil " << pupilId;
        return {};
    }
    static QVariant mark(const ClassEditor& seen, qint64 pupilId, const QString& subject) {
        return marksOf(seen, pupilId).marks.value(seen.subjects().indexOf(subject));
    }
    // The marks the report add-on pairs with a pupil from `seen`'s class: its pupil table and
    // report data, as the callback hands them over.
    static QList<double> reportMarks(ClassDatabase& seen, qint64 pupilId, const QStringList& subjects) {
        platform::data::Table pupils(seen.connection(), QStringLiteral("Namen"));
        pupils.open();
        const auto marks = tavikzeugnis::ClassMarks::read(pupils, seen.reportData(), subjects);
        int position = 0;
        for (pupils.first(); !pupils.eof(); pupils.next(), ++position)
            if (pupils.fieldByName(QStringLiteral("Nummer")).asString().toLongLong() == pupilId) {
                const auto* row = marks.rowOf(position);
                return row ? row->marks : QList<double>();
            }
        ADD_FAILURE() << "no pupil " << pupilId;
        return {};
    }
    QVariant sql(const QString& query, const QVariantList& params = {}) {
        return db->connection().select(query, params).value(0).value(0);
    }

    // Destroyed in reverse: the editor before the database it refers to, and that before the
    // schema or folder the class lives in.
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    QString target;
    std::unique_ptr<ClassDatabase> db;
    std::unique_ptr<ClassEditor> editor;
};

// googletest allows only letters, digits and underscores in these names.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

} // namespace

TEST_P(ClassOnEitherDatabase, TheEditorsChangesReachAnotherConnection) {
    EXPECT_EQ(db->connection().backend(), GetParam());
    EXPECT_FALSE(db->readOnly());
    EXPECT_EQ(db->info().kennung, "Klasse 3a 2026/27");
    EXPECT_EQ(db->subjects().size(), 8);
    const auto pupils = editor->loadPupils();
    ASSERT_EQ(pupils.size(), 25);
    const qint64 lena = pupil("Müller", "Lena");
    ASSERT_NE(lena, 0);
    // A new name takes the report row along; a Boolean, a date and a mark are stored as such.
    editor->setPupilValue(lena, column("Name"), QString("Möller"), QVariant(QString("Müller")));
    editor->setPupilValue(lena, column("Fahrschueler"), true);
    editor->setPupilValue(lena, column("Geburtsdatum"), QDate(2017, 2, 28));
    // setMark returns the id of the pupil's report row. The second call gives the same id because
    // marks and the promotion flag share one row.
    const qint64 report = editor->setMark(lena, "Deutsch", 1.5);
    EXPECT_NE(report, 0);
    EXPECT_EQ(editor->setMark(lena, "Versetzt", false), report);
    const qint64 neu = editor->addPupil({QString("Neumann"), QString("Nora")});
    EXPECT_GT(neu, pupils.last().rowId);
    // The undo part below needs this snapshot and the one of Musik. Jana is deleted first, so her
    // own Musik mark is in her snapshot and not in the subject's.
    const host::PupilSnapshot removed = editor->deletePupil(pupil("Meier", "Jana"));
    editor->addSubject("Werken");
    // The subject must exist before it can take a mark, and the mark has to survive the rename: it
    // is looked for below under the new name.
    editor->setMark(neu, "Werken", 2.0);
    editor->renameSubject("Werken", "Werken und Gestalten");
    const host::SubjectSnapshot music = editor->removeSubject("Musik");

    {
        auto other = ClassDatabase::open(target, false);
        ClassEditor seen(*other);
        const auto now = seen.loadPupils();
        EXPECT_EQ(now.size(), 25);
        // marks[i] belongs to now[i], which is why the loop below uses one index for both.
        const auto marks = seen.loadMarks(now);
        for (int i = 0; i < now.size(); ++i) {
            if (now[i].rowId == lena) {
                EXPECT_EQ(now[i].values.value(column("Name")), "Möller");
                EXPECT_EQ(now[i].values.value(column("Fahrschueler")), true);
                EXPECT_EQ(now[i].values.value(column("Geburtsdatum")), QDate(2017, 2, 28));
                EXPECT_EQ(marks[i].reportRowId, report);
                EXPECT_EQ(marks[i].promoted, false);
                // A mark's position comes from this connection's own subject list, since adding
                // and removing subjects shifts it.
                EXPECT_EQ(marks[i].marks.value(seen.subjects().indexOf("Deutsch")), 1.5);
            }
            if (now[i].rowId == neu) {
                EXPECT_EQ(marks[i].marks.value(seen.subjects().indexOf("Werken und Gestalten")), 2.0);
            }
        }
        EXPECT_FALSE(seen.subjects().contains("Musik"));
    }

    // Undo brings back what was removed, with its key and marks.
    editor->restoreSubject(music);
    // The subject comes back before the pupil, the reverse of the removal, because the pupil's
    // saved report values include a Musik column that must exist again.
    editor->restorePupil(removed);
    auto third = ClassDatabase::open(target, false);
    ClassEditor back(*third);
    EXPECT_TRUE(back.subjects().contains("Musik"));
    EXPECT_EQ(back.loadPupils().size(), 26);
    EXPECT_NE(back.reportRowOf(removed.pupil.rowId), 0);
    // The pupil's report row comes back with its own Musik mark.
    const bool ownMark = !removed.reportValues.value(removed.reportColumns.indexOf("Musik")).isNull();
    // The subject's snapshot was taken without Jana. If it holds 20 marks and she had one of her
    // own, 21 are expected; if hers was empty, 20.
    EXPECT_EQ(back.markCount("Musik"), music.marks.size() + (ownMark ? 1 : 0));
}

TEST_P(ClassOnEitherDatabase, AValueAnotherTeacherChangedIsNotOverwrittenBlindly) {
    auto otherDb = ClassDatabase::open(target, false);
    ClassEditor other(*otherDb);
    const qint64 leon = pupil("Schröder", "Lukas");
    ASSERT_NE(leon, 0);
    const QVariant readOrt =
        editor->loadPupils().value(0).values.value(column("Ort")); // what this window shows
    QVariant leonOrt;
    for (const auto& p : editor->loadPupils())
        if (p.rowId == leon)
            leonOrt = p.values.value(column("Ort"));
    // The last argument is the value the caller believes to be stored. It still holds for the
    // first writer, so Pirna goes in.
    other.setPupilValue(leon, column("Ort"), QString("Pirna"), leonOrt);
    try {
        // The same old value is now stale, so the write is refused, and the message quotes what is
        // stored instead.
        editor->setPupilValue(leon, column("Ort"), QString("Meißen"), leonOrt);
        FAIL() << "overwrote the other teacher's value";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("„Pirna“")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("nicht gespeichert")) << e.message().toStdString();
    }
    for (const auto& p : other.loadPupils())
        if (p.rowId == leon) {
            EXPECT_EQ(p.values.value(column("Ort")), "Pirna");
        }
    // Marks too; a mark that nobody touched since it was read is changed as asked.
    QVariant sport;
    {
        const auto before = editor->loadPupils();
        const auto held = editor->loadMarks(before);
        for (int i = 0; i < before.size(); ++i)
            if (before[i].rowId == leon)
                sport = held[i].marks.value(editor->subjects().indexOf("Sport"));
    }
    // Three writes in a row: the other connection turns the mark just read into 5.0; this editor
    // still expects the old mark and is refused; once it names 5.0 as the old mark, its 2.0 is
    // accepted.
    other.setMark(leon, "Sport", 5.0, sport);
    EXPECT_THROW(editor->setMark(leon, "Sport", 3.0, sport), platform::Error);
    editor->setMark(leon, "Sport", 2.0, 5.0);
    const auto marks = other.loadMarks(other.loadPupils());
    // Without the flag the test would pass even if the pupil never turned up in the loop.
    bool found = false;
    const auto pupils = other.loadPupils();
    for (int i = 0; i < pupils.size(); ++i)
        if (pupils[i].rowId == leon) {
            EXPECT_EQ(marks[i].marks.value(other.subjects().indexOf("Sport")), 2.0);
            found = true;
        }
    EXPECT_TRUE(found);
}

// Jana Meier gets her classmate Jan Meier's first name and back again: the report rows stay with
// their children, in this window, for another teacher and for the report add-on.
TEST_P(ClassOnEitherDatabase, RenamingToAClassmatesFirstNameAndUndoingKeepsEveryonesMarks) {
    const qint64 jan = pupil("Meier", "Jan");
    const qint64 jana = pupil("Meier", "Jana");
    ASSERT_TRUE(jan && jana);
    ASSERT_TRUE(db->hasPupilKey());
    Teacher other = colleague();
    const QStringList subjects{"Mathematik"};
    const auto check = [&](const char* step) {
        for (const ClassEditor* seen : {editor.get(), other.editor.get()}) {
            EXPECT_EQ(mark(*seen, jan, "Mathematik"), 1.0) << step;
            EXPECT_EQ(mark(*seen, jana, "Mathematik"), 1.5) << step;
        }
        EXPECT_EQ(reportMarks(*other.db, jan, subjects), QList<double>{1.0}) << step;
        EXPECT_EQ(reportMarks(*other.db, jana, subjects), QList<double>{1.5}) << step;
        EXPECT_EQ(sql("SELECT \"Mathematik\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {jana}), 1.5)
            << step;
    };
    host::EditHistory history;
    const int vorname = column("Vorname");
    editor->setPupilValue(jana, vorname, QString("Jan"), QVariant(QString("Jana")));
    history.record(
        "Vorname", [&] { editor->setPupilValue(jana, vorname, QString("Jana"), QVariant(QString("Jan"))); },
        [&] { editor->setPupilValue(jana, vorname, QString("Jan"), QVariant(QString("Jana"))); });
    check("renamed");
    history.undo();
    check("undone");
    EXPECT_EQ(sql("SELECT \"VORNAME\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {jana}), "Jana");
    history.redo();
    check("redone");
    history.undo();
    check("undone again");
}

// Undo takes back only what this window stored, while it is still there: a first mark's undo
// leaves the row and a colleague's marks in it, and a mark a colleague changed since is refused.
TEST_P(ClassOnEitherDatabase, UndoAfterAColleaguesMarkChangesOnlyWhatThisSessionWrote) {
    host::EditHistory history;
    host::MarkTableModel model(*editor, history);
    const auto pupils = editor->loadPupils();
    model.reload(pupils);
    int zoeRow = -1;
    for (int i = 0; i < pupils.size(); ++i)
        if (pupils[i].values.value(column("Vorname")) == "Zoë")
            zoeRow = i;
    ASSERT_GE(zoeRow, 0);
    const qint64 zoe = pupils[zoeRow].rowId;
    ASSERT_EQ(editor->reportRowOf(zoe), 0);
    const auto cell = [&](const char* subject) {
        return model.index(zoeRow, host::MarkTableModel::kFirstSubjectColumn +
                                       int(editor->subjects().indexOf(QString::fromUtf8(subject))));
    };
    ASSERT_TRUE(model.setData(cell("Deutsch"), "2,5", Qt::EditRole));
    Teacher other = colleague();
    other.editor->setMark(zoe, "Mathematik", 3.0, QVariant());
    history.undo();
    EXPECT_NE(editor->reportRowOf(zoe), 0);
    EXPECT_TRUE(mark(*other.editor, zoe, "Deutsch").isNull());
    EXPECT_EQ(mark(*other.editor, zoe, "Mathematik"), 3.0);
    EXPECT_EQ(marksOf(*other.editor, zoe).promoted, true); // a new row says promoted

    ASSERT_TRUE(model.setData(cell("Sport"), "2", Qt::EditRole));
    other.editor->setMark(zoe, "Sport", 4.0, 2.0);
    try {
        history.undo();
        FAIL() << "undo overwrote the colleague's mark";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("„4“")) << e.message().toStdString();
    }
    EXPECT_EQ(mark(*other.editor, zoe, "Sport"), 4.0);
    EXPECT_TRUE(history.canUndo()); // the refused undo stays, nothing else moved
    EXPECT_EQ(sql("SELECT count(*) FROM \"Zeugnis\" WHERE \"VORNAME\" = 'Zoë'").toInt(), 1);
}

// A promotion never decided is shown as open, neither ticked nor unticked; a click decides it
// and an undo takes the decision back.
TEST_P(ClassOnEitherDatabase, AnUndecidedPromotionShowsAsOpenUntilTheTeacherDecides) {
    const qint64 jan = pupil("Meier", "Jan");
    ASSERT_NE(jan, 0);
    db->connection().execute(
        QStringLiteral("UPDATE \"Zeugnis\" SET \"Versetzt\" = NULL WHERE \"Schuelernummer\" = ?"), {jan});
    host::EditHistory history;
    host::MarkTableModel model(*editor, history);
    const auto pupils = editor->loadPupils();
    model.reload(pupils);
    int row = -1;
    for (int i = 0; i < pupils.size(); ++i)
        if (pupils[i].rowId == jan)
            row = i;
    ASSERT_GE(row, 0);
    const QModelIndex promoted = model.index(row, host::MarkTableModel::kPromotedColumn);
    EXPECT_EQ(model.data(promoted, Qt::CheckStateRole), Qt::PartiallyChecked);
    EXPECT_TRUE(model.data(promoted, Qt::ToolTipRole).toString().contains("nicht entschieden"));
    EXPECT_EQ(model.data(model.index(row == 0 ? 1 : 0, host::MarkTableModel::kPromotedColumn), Qt::CheckStateRole),
              Qt::Checked);

    ASSERT_TRUE(model.setData(promoted, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(marksOf(*colleague().editor, jan).promoted, true);
    history.undo();
    EXPECT_FALSE(marksOf(*colleague().editor, jan).promoted.isValid());
    model.reload(editor->loadPupils()); // as the window does after an undo
    EXPECT_EQ(model.data(promoted, Qt::CheckStateRole), Qt::PartiallyChecked);
}

// Two teachers give Zoë her first marks at once: one report row with both marks.
TEST_P(ClassOnEitherDatabase, TwoFirstMarksAtOnceMakeOneRow) {
    const qint64 zoe = pupil("Lange", "Zoë");
    Teacher other = colleague();
    // Both windows show Zoë without a row; the colleague's row is made first.
    other.editor->setMark(zoe, "Mathematik", 3.0, QVariant());
    const qint64 row = editor->setMark(zoe, "Deutsch", 2.0, QVariant());
    EXPECT_EQ(row, other.editor->reportRowOf(zoe));
    EXPECT_EQ(sql("SELECT count(*) FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {zoe}).toInt(), 1);
    EXPECT_EQ(mark(*editor, zoe, "Mathematik"), 3.0);
    EXPECT_EQ(mark(*editor, zoe, "Deutsch"), 2.0);
    // The same mark typed by both is no conflict; a different one is refused with the value.
    other.editor->setMark(zoe, "Sport", 1.0, QVariant());
    editor->setMark(zoe, "Sport", 1.0, QVariant());
    EXPECT_THROW(editor->setMark(zoe, "Musik", 2.0, 1.0), platform::Error);

    if (GetParam() != Backend::Postgres)
        return;
    // On the server truly at the same moment: the colleague's first mark waits for this
    // unfinished one and then goes into the same row.
    const qint64 nina = editor->addPupil({QString("Wolf"), QString("Nina")});
    ASSERT_EQ(editor->reportRowOf(nina), 0);
    db->connection().beginTrans();
    editor->setMark(nina, "Deutsch", 2.0, QVariant());
    std::atomic<bool> done{false};
    std::atomic<qint64> theirSession{0};
    QString failure;
    std::thread colleagueThread([&] {
        try {
            auto theirs = ClassDatabase::open(target, false);
            theirSession = theirs->connection()
                               .select(QStringLiteral("SELECT pg_catalog.pg_backend_pid()"))
                               .value(0)
                               .value(0)
                               .toLongLong();
            ClassEditor theirEditor(*theirs);
            theirEditor.setMark(nina, "Kunst", 1.0, QVariant());
        } catch (const platform::Error& e) {
            failure = e.message() + " " + e.detail();
        }
        done = true;
    });
    // Wait until the colleague's session waits for this transaction (its insert of the same key).
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting && !done; ++i) {
        QThread::msleep(20);
        waiting =
            theirSession != 0 &&
            !db->connection()
                 .select(QStringLiteral("SELECT 1 FROM pg_catalog.pg_locks WHERE pid = ? AND NOT granted"),
                         {qint64(theirSession)})
                 .isEmpty();
    }
    EXPECT_TRUE(waiting) << "the colleague's first mark did not wait";
    db->connection().commitTrans();
    colleagueThread.join();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(sql("SELECT count(*) FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {nina}).toInt(), 1);
    EXPECT_EQ(mark(*editor, nina, "Deutsch"), 2.0);
    EXPECT_EQ(mark(*editor, nina, "Kunst"), 1.0);
}

// The Klasse tab's data: each field is compared before it is written, as every other edit.
TEST_P(ClassOnEitherDatabase, ClassDataChangedByTwoTeachersIsNeverSilentlyReplaced) {
    const host::ClassInfo shown = db->info();
    Teacher other = colleague();
    host::ClassInfo theirs = shown;
    theirs.schule = "Grundschule an der Elbe";
    other.editor->setClassInfo(theirs, shown);
    host::ClassInfo mine = shown;
    mine.schule = "Grundschule am Park";
    try {
        editor->setClassInfo(mine, shown);
        FAIL() << "replaced the colleague's newer class data";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("„Grundschule an der Elbe“")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Schule")) << e.message().toStdString();
    }
    EXPECT_EQ(db->info().schule, "Grundschule an der Elbe");
    // Another field than the colleague's is stored and leaves theirs as it is; so is an undo of it.
    mine = shown;
    mine.klassenlehrer = "Frau Petra Neumann";
    editor->setClassInfo(mine, shown);
    host::ClassInfo now = other.db->info();
    EXPECT_EQ(now.schule, "Grundschule an der Elbe");
    EXPECT_EQ(now.klassenlehrer, "Frau Petra Neumann");
    EXPECT_EQ(now.kennung, shown.kennung);
    editor->setClassInfo(shown, mine);
    now = other.db->info();
    EXPECT_EQ(now.schule, "Grundschule an der Elbe");
    EXPECT_EQ(now.klassenlehrer, shown.klassenlehrer);
    EXPECT_EQ(sql("SELECT count(*) FROM \"Klassendaten\"").toInt(), 1);
}

// Two pupils named alike in full each keep a row of their own, through renaming, deleting and
// bringing back, in the editor and for the report add-on.
TEST_P(ClassOnEitherDatabase, TwoPupilsOfTheSameNameAndFirstNameKeepTheirOwnRows) {
    const qint64 first = pupil("Koch", "Leon");
    const qint64 second = editor->addPupil({QString("Koch"), QString("Leon")});
    EXPECT_EQ(editor->reportRowOf(second), 0);
    editor->setMark(second, "Deutsch", 1.0);
    const QStringList subjects{"Deutsch"};
    Teacher other = colleague();
    const auto check = [&](const char* step) {
        EXPECT_EQ(mark(*other.editor, first, "Deutsch"), 4.5) << step;
        EXPECT_EQ(mark(*other.editor, second, "Deutsch"), 1.0) << step;
        EXPECT_EQ(reportMarks(*other.db, first, subjects), QList<double>{4.5}) << step;
        EXPECT_EQ(reportMarks(*other.db, second, subjects), QList<double>{1.0}) << step;
    };
    check("added");
    editor->setPupilValue(first, column("Vorname"), QString("Leo"), QVariant(QString("Leon")));
    editor->setPupilValue(first, column("Vorname"), QString("Leon"), QVariant(QString("Leo")));
    check("renamed and back");
    const host::PupilSnapshot removed = editor->deletePupil(first);
    EXPECT_EQ(mark(*other.editor, second, "Deutsch"), 1.0);
    editor->restorePupil(removed);
    check("deleted and restored");
    // A second row for a pupil who has one is refused by the database itself.
    EXPECT_THROW(
        db->connection().execute(
            QStringLiteral("INSERT INTO \"Zeugnis\" (\"Schuelernummer\", \"NAME\") VALUES (?, 'Koch')"),
            {second}),
        platform::Error);
    db->connection().clearErrors();
}

// A class made before report rows named their pupils: the key column is added and filled by the
// name rule when the class is opened; rows never decided keep "Versetzt" empty; a row added by
// hand is paired by the same rule in the editor and the report add-on.
TEST_P(ClassOnEitherDatabase, AnOldClassWithoutTheKeyColumnIsAdoptedByTheNameRule) {
    const qint64 jan = pupil("Meier", "Jan");
    const qint64 jana = pupil("Meier", "Jana");
    const qint64 zoe = pupil("Lange", "Zoë");
    {
        platform::data::Connection& c = db->connection();
        c.execute(QStringLiteral("DROP INDEX \"Zeugnis_Schuelernummer\""));
        c.execute(QStringLiteral("ALTER TABLE \"Zeugnis\" DROP COLUMN \"Schuelernummer\""));
        c.execute(QStringLiteral("UPDATE \"Zeugnis\" SET \"Versetzt\" = NULL WHERE \"VORNAME\" = 'Jana'"));
        // Zoë's row, added by hand with her second first name.
        c.execute(QStringLiteral("INSERT INTO \"Zeugnis\" (\"NAME\", \"VORNAME\", \"Deutsch\") VALUES "
                                 "('Lange', 'Zoë Sophie', 2.0)"));
    }
    editor.reset();
    db.reset();
    if (GetParam() == Backend::Sqlite) {
        // Read-only, nothing is added; the rows are paired by name all the same.
        QFile::setPermissions(target, QFileDevice::ReadOwner);
        auto readOnly = ClassDatabase::open(target, false);
        ClassEditor seen(*readOnly);
        EXPECT_TRUE(readOnly->readOnly());
        EXPECT_FALSE(readOnly->hasPupilKey());
        EXPECT_EQ(mark(seen, jan, "Mathematik"), 1.0);
        EXPECT_EQ(mark(seen, jana, "Mathematik"), 1.5);
        EXPECT_EQ(mark(seen, zoe, "Deutsch"), 2.0);
        EXPECT_EQ(reportMarks(*readOnly, zoe, {"Deutsch"}), QList<double>{2.0});
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    db = ClassDatabase::open(target, false);
    editor = std::make_unique<ClassEditor>(*db);
    EXPECT_TRUE(db->hasPupilKey());
    EXPECT_EQ(sql("SELECT \"Mathematik\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {jan}), 1.0);
    EXPECT_EQ(sql("SELECT \"Mathematik\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {jana}), 1.5);
    EXPECT_EQ(sql("SELECT \"Deutsch\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {zoe}), 2.0);
    EXPECT_TRUE(sql("SELECT \"Versetzt\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {jana}).isNull());
    EXPECT_EQ(sql("SELECT count(*) FROM \"Zeugnis\" WHERE \"Schuelernummer\" IS NULL").toInt(), 0);
    // A mark for Jana leaves her promotion undecided; the unique key holds from now on.
    editor->setMark(jana, "Deutsch", 1.0);
    EXPECT_TRUE(sql("SELECT \"Versetzt\" FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {jana}).isNull());
    EXPECT_THROW(
        db->connection().execute(
            QStringLiteral("UPDATE \"Zeugnis\" SET \"Schuelernummer\" = ? WHERE \"Schuelernummer\" = ?"),
            {jana, jan}),
        platform::Error);
    db->connection().clearErrors();
    // The renaming case on the adopted class.
    editor->setPupilValue(jana, column("Vorname"), QString("Jan"), QVariant(QString("Jana")));
    editor->setPupilValue(jana, column("Vorname"), QString("Jana"), QVariant(QString("Jan")));
    EXPECT_EQ(mark(*editor, jan, "Mathematik"), 1.0);
    EXPECT_EQ(mark(*editor, jana, "Mathematik"), 1.5);
}

// Undoing "Schüler hinzufügen" removes the pupil only while nobody else has given it marks or
// changed its fields; a refused undo names what changed.
TEST_P(ClassOnEitherDatabase, UndoingANewPupilKeepsItWhenAColleagueHasGivenItMarks) {
    host::EditHistory history;
    host::PupilTableModel model(*editor, history);
    model.reload();
    const int row = model.addPupil();
    const qint64 neu = editor->loadPupils().last().rowId;
    Teacher other = colleague();
    other.editor->setPupilValue(neu, column("Name"), QString("Neumann"), QVariant());
    try {
        history.undo();
        FAIL() << "deleted a pupil a colleague has named";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("„Neumann“")) << e.message().toStdString();
    }
    other.editor->setPupilValue(neu, column("Name"), QVariant(), QString("Neumann"));
    other.editor->setMark(neu, "Kunst", 2.0, QVariant());
    EXPECT_THROW(history.undo(), platform::Error);
    EXPECT_EQ(mark(*other.editor, neu, "Kunst"), 2.0);
    EXPECT_EQ(other.editor->loadPupils().size(), 26);
    // Once the colleague has taken the mark back, the pupil goes, its empty row with it.
    other.editor->setMark(neu, "Kunst", QVariant(), 2.0);
    history.undo();
    EXPECT_EQ(other.editor->loadPupils().size(), 25);
    EXPECT_EQ(sql("SELECT count(*) FROM \"Zeugnis\" WHERE \"Schuelernummer\" = ?", {neu}).toInt(), 0);
    EXPECT_EQ(row, 25);
}

// What a teacher types is checked by its meaning: the gender in its one form, and no text longer
// than its column, on a class file as on the server (which refuses such a text itself).
TEST_P(ClassOnEitherDatabase, TypedGenderTakesItsOneFormAndTooLongTextsAreRefused) {
    const qint64 lena = pupil("Müller", "Lena");
    ASSERT_NE(lena, 0);
    const int gender = column("Geschlecht");
    const struct {
        const char* typed;
        const char* stored;
    } spellings[] = {{"w", "W"}, {"Männlich", "M"}, {"divers", "D"}, {" D ", "D"}, {"", ""}};
    for (const auto& c : spellings) {
        const QVariant value = editor->parseField(gender, QString::fromUtf8(c.typed));
        EXPECT_EQ(value.toString(), QString::fromUtf8(c.stored)) << c.typed;
    }
    editor->setPupilValue(lena, gender, editor->parseField(gender, QStringLiteral("weiblich")));
    EXPECT_EQ(db->connection().select(
                  QStringLiteral("SELECT \"Geschlecht\" FROM \"Namen\" WHERE \"Nummer\" = ?"), {lena}),
              (QList<QVariantList>{{QStringLiteral("W")}}));

    const struct {
        const char* field;
        QString typed;
        QString message;
    } refused[] = {
        {"Geschlecht", QStringLiteral("0123"),
         QStringLiteral(
             "Feld „Geschlecht“: „0123“ ist keine Angabe des Geschlechts (erlaubt sind W, M und D, "
             "auch weiblich, männlich und divers).")},
        {"Religion", QString(21, u'ä'),
         QStringLiteral("„%1“ ist zu lang: Das Feld „Religion“ nimmt höchstens 20 Zeichen auf.")
             .arg(QString(21, u'ä'))},
    };
    for (const auto& c : refused) {
        try {
            editor->parseField(column(c.field), c.typed);
            ADD_FAILURE() << c.field;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(editor->parseField(column("Religion"), QString(20, u'ä')).toString(), QString(20, u'ä'));

    // The class data too: the class level holds ten characters.
    host::ClassInfo info = db->info();
    info.klassenstufe = QStringLiteral("Klasse 3a/b");
    try {
        editor->setClassInfo(info);
        ADD_FAILURE() << "stored an eleven-character class level";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("„Klasse 3a/b“ ist zu lang: Das Feld „Klassenstufe“ nimmt höchstens "
                                 "10 Zeichen auf."));
    }
    EXPECT_EQ(db->info().klassenstufe, QStringLiteral("3a"));
}

// A class whose genders an earlier version stored as the school office wrote them: opened for
// writing, the usual spellings take their one form; a text that is no gender stays for the check
// before printing to name.
TEST_P(ClassOnEitherDatabase, GendersStoredInOtherSpellingsTakeTheirOneFormWhenTheClassIsOpened) {
    const qint64 lena = pupil("Müller", "Lena");
    const qint64 jan = pupil("Meier", "Jan");
    const qint64 jana = pupil("Meier", "Jana");
    ASSERT_TRUE(lena && jan && jana);
    // Written as an earlier version wrote them, past today's checks.
    for (const auto& [id, stored] :
         {std::pair{lena, QStringLiteral("w")}, std::pair{jan, QStringLiteral("m")},
          std::pair{jana, QStringLiteral("x")}})
        db->connection().execute(
            QStringLiteral("UPDATE \"Namen\" SET \"Geschlecht\" = ? WHERE \"Nummer\" = ?"), {stored, id});
    const auto genderOf = [&](qint64 id) {
        return sql(QStringLiteral("SELECT \"Geschlecht\" FROM \"Namen\" WHERE \"Nummer\" = ?"), {id})
            .toString();
    };
    if (GetParam() == Backend::Sqlite) {
        // A class file without the write bit is opened read-only: nothing is written.
        const auto permissions = QFile::permissions(target);
        QFile::setPermissions(target, QFileDevice::ReadOwner);
        const auto reader = ClassDatabase::open(target, false);
        EXPECT_TRUE(reader->readOnly());
        EXPECT_EQ(genderOf(lena), QStringLiteral("w"));
        QFile::setPermissions(target, permissions);
    }
    const Teacher other = colleague();
    EXPECT_EQ(genderOf(lena), QStringLiteral("W"));
    EXPECT_EQ(genderOf(jan), QStringLiteral("M"));
    EXPECT_EQ(genderOf(jana), QStringLiteral("x"));
}

INSTANTIATE_TEST_SUITE_P(BeideDatenbanken, ClassOnEitherDatabase,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// The server alone: schemas, rights and the server's refusals.
TEST(ServerClass, ASchemaIsMadeOnRequestAndAForeignOneIsNoClass) {
    testsupport::PostgresSchema schema(QStringLiteral("Straße 'x'"));
    // Same server and user, but a schema that has not been created: the prefix neu_ is put in
    // front of the name inside the URI.
    const QString missing = schema.uri().replace(QStringLiteral("schema="), QStringLiteral("schema=neu_"));
    try {
        ClassDatabase::open(missing, false);
        FAIL() << "opened a class that does not exist";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("gibt es auf dem Schulserver nicht")) << e.message().toStdString();
    }
    {
        // The second argument decides: false refuses a missing class, true creates its tables with
        // eight subjects.
        auto created = ClassDatabase::open(missing, true);
        EXPECT_EQ(created->subjects().size(), 8);
        EXPECT_EQ(created->connection().tableNames(),
                  (QStringList{"Faecher", "Klassendaten", "Namen", "Zeugnis"}));
    }
    // This second schema is not the one `schema` was made for, so the test drops it itself. Inside
    // a quoted SQL identifier a double quote is written twice, so a name like a"b becomes a""b.
    schema.run(
        QStringLiteral("DROP SCHEMA \"neu_%1\" CASCADE").arg(QString(schema.name()).replace('"', "\"\"")));

    // Existence alone is not enough: a schema holding only an unrelated table must be refused too,
    // with a different message.
    schema.run(QStringLiteral("CREATE TABLE \"Fremd\" (\"x\" integer)"));
    try {
        ClassDatabase::open(schema.uri(), false);
        FAIL() << "a schema without the class tables opened as a class";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("ist keine Klasse")) << e.message().toStdString();
    }
}

TEST(ServerClass, AUserWithoutWriteRightsReadsTheClassAndChangesNothing) {
    testsupport::PostgresSchema schema;
    host::createDemoClass(schema.uri());
    try {
        // First without any right, then after grantRead: the same user goes from being refused to
        // a read-only class.
        ClassDatabase::open(schema.uri(QStringLiteral("gast")), false);
        FAIL() << "opened a class without any right on it";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("kein Recht")) << e.message().toStdString();
    }
    schema.grantRead(QStringLiteral("gast"));
    auto db = ClassDatabase::open(schema.uri(QStringLiteral("gast")), false);
    EXPECT_TRUE(db->readOnly());
    ClassEditor editor(*db);
    const auto pupils = editor.loadPupils();
    ASSERT_EQ(pupils.size(), 25);
    try {
        editor.setPupilValue(pupils[0].rowId, editor.columnIndex("Ort"), QString("Pirna"));
        FAIL() << "a reader changed the class";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("nur lesen")) << e.message().toStdString();
    }
    EXPECT_THROW(editor.setMark(pupils[0].rowId, "Deutsch", 1.0), platform::Error);
    EXPECT_EQ(editor.loadPupils()[0].values, pupils[0].values);
    // Without the right to make schemas on the server nothing is made.
    const QString foreign = schema.uri(QStringLiteral("gast")).replace("schema=", "schema=gast_");
    try {
        ClassDatabase::open(foreign, true);
        FAIL() << "made a schema without the right";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("fehlt das Recht")) << e.message().toStdString();
    }
}

TEST(ServerClass, AValueTooLongForTheServersColumnIsRefusedAndNothingIsHalfWritten) {
    testsupport::PostgresSchema schema;
    host::createDemoClass(schema.uri());
    auto db = ClassDatabase::open(schema.uri(), false);
    ClassEditor editor(*db);
    const auto pupils = editor.loadPupils();
    const qint64 first = pupils[0].rowId;
    // Renaming changes the pupil and the report row, so both are recorded first; if just one were
    // written, the lookup afterwards would give another result.
    const qint64 report = editor.reportRowOf(first);
    ASSERT_NE(report, 0);
    try {
        editor.setPupilValue(first, editor.columnIndex("Name"), QString(41, QChar(u'ß')));
        FAIL() << "the server took a name longer than its column";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("zu lang")) << e.message().toStdString();
    }
    EXPECT_EQ(editor.loadPupils()[0].values, pupils[0].values);
    EXPECT_EQ(editor.reportRowOf(first), report); // the report row still has the old name
}

TEST(ServerClass, TavikCommandsWorkOnAClassOnTheServer) {
    testsupport::PostgresSchema schema(QStringLiteral("Klasse 4b"));
    testsupport::TempDir dir;
    const auto tavik = [](const QStringList& args, QString* out) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromUtf8(TAVIK_BIN_DIR) + "/tavik", args);
        p.waitForFinished(60000);
        *out = QString::fromUtf8(p.readAll());
        return p.exitCode();
    };
    QString out;
    ASSERT_EQ(tavik({"demo", "--db", schema.uri(), "--out", dir.file("demo")}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Demoklasse angelegt: postgresql://lehrer@127.0.0.1")) << out.toStdString();
    // Every exchange runs on the server class; both imports are tried and taken back, so the
    // reports (and the export below) still see the 25 pupils of the demo class.
    EXPECT_EQ(out.count("angefügt (jetzt 50), zur Probe: wieder zurückgenommen"), 2) << out.toStdString();
    EXPECT_TRUE(out.contains("Zeugnisse (25 Schüler")) << out.toStdString();
    for (const char* written : {"Tavikorellan.xlsx", "Tavikorelan.csv", "Zeugnisse-Steuerdatei.xlsx"})
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("demo/") + written))) << written;
    // A second demo into the same class is refused: the class is not doubled.
    EXPECT_EQ(tavik({"demo", "--db", schema.uri()}, &out), 1);
    EXPECT_TRUE(out.contains("steht schon eine Klasse")) << out.toStdString();

    const QString csv = dir.file("klasse.csv");
    ASSERT_EQ(tavik({"csv-export", "--db", schema.uri(), "--out", csv}, &out), 0) << out.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll()); // ANSI
    EXPECT_TRUE(text.startsWith("Nummer;Name;Vorname;")) << text.left(400).toStdString();
    EXPECT_EQ(text.count(QRegularExpression("^\\d+;", QRegularExpression::MultilineOption)), 25)
        << text.toStdString();
    EXPECT_TRUE(text.contains("Müller")) << text.left(400).toStdString();

    const QString xlsx = dir.file("klasse.xlsx");
    ASSERT_EQ(tavik({"excel-export", "--db", schema.uri(), "--out", xlsx}, &out), 0) << out.toStdString();
    EXPECT_GT(QFile(xlsx).size(), 1000);
    ASSERT_EQ(tavik({"csv-import", "--db", schema.uri(), "--in", csv, "--auto"}, &out), 0)
        << out.toStdString();
    auto db = ClassDatabase::open(schema.uri(), false);
    EXPECT_EQ(db->pupils().recordCount(), 50);
}
