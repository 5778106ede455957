#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostCallback.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/widgets/AppStyler.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using host::ClassDatabase;

TEST(DemoClass, HasTheClassThePupilsAndTheReportTable) {
    testsupport::TempDir dir;
    host::createDemoClass(dir.file("demo.sqlite"));
    auto db = ClassDatabase::open(dir.file("demo.sqlite"), false);
    EXPECT_EQ(db->info().klassenstufe, "3a");
    EXPECT_EQ(db->subjects().size(), 8);

    auto& pupils = db->pupils();
    EXPECT_EQ(pupils.recordCount(), 25);
    QStringList firstNames;
    for (pupils.first(); !pupils.eof(); pupils.next())
        firstNames << pupils.fieldByName("Vorname").asString();
    for (const char* name : {"Jan", "Jana", "Łukasz", "Şükrü"})
        EXPECT_TRUE(firstNames.contains(QString::fromUtf8(name))) << name;
    pupils.first();
    EXPECT_EQ(pupils.fieldByName("PLZ").asString(), "01067");
    EXPECT_EQ(pupils.fieldByName("Geburtsdatum").type(), platform::data::FieldType::Date);
    EXPECT_EQ(pupils.fieldByName("Fahrschueler").type(), platform::data::FieldType::Boolean);
    EXPECT_EQ(pupils.fieldByName("Bemerkung").type(), platform::data::FieldType::Memo);
    EXPECT_EQ(pupils.fieldByName("Nummer").type(), platform::data::FieldType::AutoInc);

    auto& report = db->reportData();
    EXPECT_TRUE(report.active());
    EXPECT_EQ(report.recordCount(), 24);
    EXPECT_TRUE(report.findField("Versetzt"));
    bool someMarkMissing = false;
    for (report.first(); !report.eof(); report.next())
        someMarkMissing = someMarkMissing || report.fieldByName("Englisch").isNull() ||
                          report.fieldByName("Religion").isNull();
    EXPECT_TRUE(someMarkMissing);
}

TEST(DemoClass, RecreatingReplacesTheFileWhole) {
    testsupport::TempDir dir;
    const QString path = dir.file("demo.sqlite");
    host::createDemoClass(path);
    {
        auto db = ClassDatabase::open(path, false);
        db->connection().execute("DELETE FROM Namen");
    }
    host::createDemoClass(path);
    EXPECT_EQ(ClassDatabase::open(path, false)->pupils().recordCount(), 25);
}

TEST(ClassDatabase, RefusesWhatIsNoClassDatabase) {
    testsupport::TempDir dir;
    EXPECT_THROW(ClassDatabase::open(dir.file("fehlt.sqlite"), false), platform::Error);
    EXPECT_THROW(ClassDatabase::open(dir.path(), true), platform::Error);
    QFile junk(dir.file("junk.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(ClassDatabase::open(dir.file("junk.sqlite"), false), platform::Error);
}

TEST(HostCallback, AnswersEveryOperationOfTheContract) {
    testsupport::TempDir dir;
    host::createDemoClass(dir.file("demo.sqlite"));
    auto db = ClassDatabase::open(dir.file("demo.sqlite"), false);
    tavik::InterfaceRef<tavik::Icallback> cb(
        new host::HostCallback(*db, platform::AppStyler::office2013Gray()));
    EXPECT_EQ(cb->filename(), "Software\\ZADozu\\Tavikorellan");
    EXPECT_EQ(cb->Info(tavik::TinfoCommand::TI_Schule), "Grundschule am Elbufer");
    EXPECT_EQ(cb->database(), &db->connection());
    EXPECT_EQ(cb->table(tavik::TDBTables::TDB_TavikTable), &db->pupils());
    EXPECT_EQ(cb->table(tavik::TDBTables::TDB_Tavikarbeiten), nullptr);
    ASSERT_NE(cb->ClientTable(tavik::TDBTables::TDB_TavikZeugnis), nullptr);
    EXPECT_EQ(cb->stringlisten(tavik::Tstringlisten::TSTR_Zeugnis)->first(), "Deutsch");
    EXPECT_EQ(cb->appstyler()->name(), "Office 2013 Gray");
}
