// The class database and the class editor on both databases: a class file and a class schema on
// the PostgreSQL test server. Another teacher is a second connection to the same class.
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/editor/ClassEditor.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using host::ClassDatabase;
using host::ClassEditor;
using platform::data::Backend;

class ClassOnEitherDatabase : public ::testing::TestWithParam<Backend> {
protected:
    ClassOnEitherDatabase() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (GetParam() == Backend::Postgres) {
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Klasse 3ä \"a\""));
            target = schema->uri();
        } else {
            target = dir.file("klasse.sqlite");
        }
        host::createDemoClass(target);
        db = ClassDatabase::open(target, false);
        editor = std::make_unique<ClassEditor>(*db);
    }
    ~ClassOnEitherDatabase() override { QLocale::setDefault(QLocale::c()); }

    qint64 pupil(const QString& name, const QString& firstName) {
        for (const host::PupilRecord& p : editor->loadPupils())
            if (p.values.value(column("Name")) == name && p.values.value(column("Vorname")) == firstName)
                return p.rowId;
        return 0;
    }
    int column(const char* name) { return editor->columnIndex(QString::fromUtf8(name)); }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    QString target;
    std::unique_ptr<ClassDatabase> db;
    std::unique_ptr<ClassEditor> editor;
};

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
    const qint64 report = editor->setMark(lena, "Deutsch", 1.5);
    EXPECT_NE(report, 0);
    EXPECT_EQ(editor->setMark(lena, "Versetzt", false), report);
    const qint64 neu = editor->addPupil({QString("Neumann"), QString("Nora")});
    EXPECT_GT(neu, pupils.last().rowId);
    const host::PupilSnapshot removed = editor->deletePupil(pupil("Meier", "Jana"));
    editor->addSubject("Werken");
    editor->setMark(neu, "Werken", 2.0);
    editor->renameSubject("Werken", "Werken und Gestalten");
    const host::SubjectSnapshot music = editor->removeSubject("Musik");

    {
        auto other = ClassDatabase::open(target, false);
        ClassEditor seen(*other);
        const auto now = seen.loadPupils();
        EXPECT_EQ(now.size(), 25);
        const auto marks = seen.loadMarks(now);
        for (int i = 0; i < now.size(); ++i) {
            if (now[i].rowId == lena) {
                EXPECT_EQ(now[i].values.value(column("Name")), "Möller");
                EXPECT_EQ(now[i].values.value(column("Fahrschueler")), true);
                EXPECT_EQ(now[i].values.value(column("Geburtsdatum")), QDate(2017, 2, 28));
                EXPECT_EQ(marks[i].reportRowId, report);
                EXPECT_EQ(marks[i].promoted, false);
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
    editor->restorePupil(removed);
    auto third = ClassDatabase::open(target, false);
    ClassEditor back(*third);
    EXPECT_TRUE(back.subjects().contains("Musik"));
    EXPECT_EQ(back.loadPupils().size(), 26);
    EXPECT_NE(back.reportRowOf(removed.pupil.rowId), 0);
    // The pupil's report row comes back with its own Musik mark.
    const bool ownMark = !removed.reportValues.value(removed.reportColumns.indexOf("Musik")).isNull();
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
    other.setPupilValue(leon, column("Ort"), QString("Pirna"), leonOrt);
    try {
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
    other.setMark(leon, "Sport", 5.0, sport);
    EXPECT_THROW(editor->setMark(leon, "Sport", 3.0, sport), platform::Error);
    editor->setMark(leon, "Sport", 2.0, 5.0);
    const auto marks = other.loadMarks(other.loadPupils());
    bool found = false;
    const auto pupils = other.loadPupils();
    for (int i = 0; i < pupils.size(); ++i)
        if (pupils[i].rowId == leon) {
            EXPECT_EQ(marks[i].marks.value(other.subjects().indexOf("Sport")), 2.0);
            found = true;
        }
    EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(BeideDatenbanken, ClassOnEitherDatabase,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// The server alone: schemas, rights and the server's refusals.
TEST(ServerClass, ASchemaIsMadeOnRequestAndAForeignOneIsNoClass) {
    testsupport::PostgresSchema schema(QStringLiteral("Straße 'x'"));
    const QString missing = schema.uri().replace(QStringLiteral("schema="), QStringLiteral("schema=neu_"));
    try {
        ClassDatabase::open(missing, false);
        FAIL() << "opened a class that does not exist";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("gibt es auf dem Schulserver nicht")) << e.message().toStdString();
    }
    {
        auto created = ClassDatabase::open(missing, true);
        EXPECT_EQ(created->subjects().size(), 8);
        EXPECT_EQ(created->connection().tableNames(),
                  (QStringList{"Faecher", "Klassendaten", "Namen", "Zeugnis"}));
    }
    schema.run(
        QStringLiteral("DROP SCHEMA \"neu_%1\" CASCADE").arg(QString(schema.name()).replace('"', "\"\"")));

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
