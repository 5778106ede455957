/*
 * Checks the in-memory dataset: finding records by key lists, reading field values, numbering and
 * required fields, and copying a database table. The fixture fills four records under the German
 * locale before each test; the locate and reading tests work on them, while the last two tests
 * build datasets of their own. Record numbers start at 1 and follow the order of the appendRecord
 * calls, so a changed order in SetUp changes the expected positions.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform::data;

namespace {

class ClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        zeugnis.addFieldDef("NAME", FieldType::String, 40);
        zeugnis.addFieldDef("VORNAME", FieldType::String, 40);
        zeugnis.addFieldDef("Versetzt", FieldType::Boolean);
        zeugnis.addFieldDef("Deutsch", FieldType::Float);
        // Fixes the structure: the fields must be defined before this call, and records can be
        // added only after it.
        zeugnis.createDataSet();
        // Records 1 and 2 differ in "Jana" and "Jan", which separates prefix from exact matches.
        // Record 3 equals 2 but for case and has a null grade, and record 4 needs case folding
        // beyond ASCII.
        zeugnis.appendRecord({"Meier", "Jana", true, 2.0});
        zeugnis.appendRecord({"Meier", "Jan", false, 3.5});
        zeugnis.appendRecord({"meier", "jan", true, QVariant()});
        zeugnis.appendRecord({"Şükrü", "Łukasz", true, 1.0});
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    ClientDataSet zeugnis;
};

} // namespace

// The partial option holds for every key in the list, not just the last: "Mei" with "Jan" finds
// record 1, Meier Jana. If several records match, the first wins, as "MEIER" with "JAN" gives 2
// and not 3.
TEST_F(ClientDataSetTest, LocateOnAKeyListWithPartialKeyAndCaseOptions) {
    const struct {
        const char* name;
        const char* vorname;
        bool partial;
        bool caseInsensitive;
        int recNo; // 0: not found
    } cases[] = {
        {"Meier", "Jan", false, false, 2},
        {"Meier", "Jan", true, false, 1}, // "Jana" begins with "Jan" and comes first
        {"Mei", "Jan", false, false, 0},  // exact keys need the whole text
        {"Mei", "Jan", true, false, 1},
        {"meier", "Jan", false, false, 0}, // case counts by default
        {"meier", "jan", false, false, 3},
        {"MEIER", "JAN", false, true, 2},
        {"MEI", "JANA", true, true, 1},
        {"şükrü", "łukasz", false, true, 4},
        {"Şükrü", "Łukasz", false, false, 4},
        {"Schulz", "Anna", true, true, 0},
        {"", "", true, false, 1}, // an empty prefix begins every text
    };
    for (const auto& c : cases) {
        // Starting on record 4 shows two things: a hit further up proves that the search begins at
        // the first record, and a miss must leave the position at 4.
        zeugnis.last();
        const bool found =
            zeugnis.locate("NAME;VORNAME", {QString::fromUtf8(c.name), QString::fromUtf8(c.vorname)},
                           LocateOptions{c.partial, c.caseInsensitive});
        EXPECT_EQ(found, c.recNo != 0) << c.name << " " << c.vorname;
        EXPECT_EQ(zeugnis.recNo(), found ? c.recNo : 4) << c.name << " " << c.vorname; // not found: stays
    }
}

TEST_F(ClientDataSetTest, LocateOnNonTextFieldsComparesValues) {
    // The text is converted to the field's type first, so "3,5" finds the number 3.5.
    EXPECT_TRUE(zeugnis.locate("Deutsch", QString("3,5")));
    EXPECT_EQ(zeugnis.fieldByName("VORNAME").asString(), "Jan");
    // A null key matches the record whose field is null. Field names are found regardless of case.
    EXPECT_TRUE(zeugnis.locate("deutsch", QVariant()));
    EXPECT_EQ(zeugnis.recNo(), 3);
    // Blanks around the names in the list are ignored, and the keys may differ in type.
    EXPECT_TRUE(zeugnis.locate(" Versetzt ; NAME", {false, "Meier"}));
    EXPECT_EQ(zeugnis.recNo(), 2);
    // A text that cannot be a number is simply not found; an unknown field or a key count that
    // differs from the field count is an error.
    EXPECT_FALSE(zeugnis.locate("Deutsch", QString("keine Zahl")));
    EXPECT_THROW(zeugnis.locate("Mathematik", 1), platform::Error);
    EXPECT_THROW(zeugnis.locate("NAME;VORNAME", QVariantList{"Meier"}), platform::Error);
}

TEST_F(ClientDataSetTest, FieldValuesReadAsTextFloatAndBoolean) {
    zeugnis.first();
    EXPECT_EQ(zeugnis.fieldByName("Deutsch").asString(), "2");
    EXPECT_TRUE(zeugnis.fieldByName("Versetzt").asBoolean());
    EXPECT_EQ(zeugnis.fieldByName("Versetzt").asString(), "Wahr");
    zeugnis.next();
    EXPECT_DOUBLE_EQ(zeugnis.fieldByName("Deutsch").asFloat(), 3.5);
    // Text that is no number fails as a float.
    try {
        zeugnis.fieldByName("NAME").asFloat();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), "'Meier' ist kein gültiger Gleitkommawert");
    }
}

TEST_F(ClientDataSetTest, InsertRequiredAndAutoIncrementFields) {
    ClientDataSet ds;
    ds.addFieldDef("Nr", FieldType::AutoInc);
    ds.addFieldDef("Name", FieldType::String, 20, true);
    // Field names must be unique without regard to case, so "NAME" collides with "Name".
    EXPECT_THROW(ds.addFieldDef("NAME", FieldType::String), platform::Error);
    ds.createDataSet();
    EXPECT_THROW(ds.addFieldDef("Neu", FieldType::String), platform::Error);
    // A null for the AutoInc field lets the dataset give the number: B gets 1 and C gets 2.
    ds.appendRecord({QVariant(), "B"});
    ds.appendRecord({QVariant(), "C"});
    ds.first();
    // insert() puts the new record before the current one. A therefore comes first but takes the
    // next number, 3, which gives the order A3, B1, C2.
    ds.insert();
    ds.fieldByName("Name").setAsString("A");
    ds.post();
    EXPECT_EQ(ds.recNo(), 1);
    QStringList order;
    for (ds.first(); !ds.eof(); ds.next()) {
        order << ds.fieldByName("Name").asString() + ds.fieldByName("Nr").asString();
    }
    EXPECT_EQ(order, (QStringList{"A3", "B1", "C2"}));
    ds.append();
    try {
        ds.post();
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), "Feld 'Name' muss einen Wert haben");
    }
    // A refused post() keeps the record in editing, so it can still be completed or, as here,
    // cancelled without changing the count.
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 3);
    ds.emptyDataSet();
    EXPECT_TRUE(ds.isEmpty());
}

TEST_F(ClientDataSetTest, LoadFromCopiesATableAndKeepsItsPosition) {
    testsupport::TempDir dir;
    auto cn = Connection::openSqlite(dir.file("k.sqlite"), true);
    cn->execute(
        "CREATE TABLE Zeugnis (NAME VARCHAR(40), VORNAME VARCHAR(40), Versetzt BOOLEAN, Mathematik DOUBLE)");
    cn->execute("INSERT INTO Zeugnis VALUES ('Meier', 'Jan', 1, 2.5), ('Schulz', 'Anna', 0, NULL)");
    Table source(*cn, "Zeugnis");
    source.open();
    // Leaves the source on record 2, so that a position lost during the copy would show.
    source.last();
    int sourceChanges = 0;
    // Connected after last(), so the counter sees only what loadFrom() causes.
    QObject::connect(source.notifier(), &DataSetNotifier::currentChanged, [&] { ++sourceChanges; });
    ClientDataSet copy;
    copy.loadFrom(source);
    EXPECT_EQ(sourceChanges, 0); // the walk over the source is not shown
    EXPECT_EQ(source.recNo(), 2);
    EXPECT_EQ(copy.fieldNames(), (QStringList{"NAME", "VORNAME", "Versetzt", "Mathematik"}));
    EXPECT_EQ(copy.fieldByName("Versetzt").type(), FieldType::Boolean);
    ASSERT_EQ(copy.recordCount(), 2);
    EXPECT_TRUE(copy.locate("NAME;VORNAME", {"Meier", "Jan"}));
    EXPECT_EQ(copy.fieldByName("Mathematik").asString(), "2,5");
    EXPECT_TRUE(copy.fieldByName("Versetzt").asBoolean());
    // The copy is independent of the table.
    copy.edit();
    copy.fieldByName("NAME").setAsString("Anders");
    copy.post();
    // The row in the database must still carry its old name after the edit in the copy was posted.
    EXPECT_EQ(cn->select("SELECT count(*) FROM Zeugnis WHERE NAME = 'Meier'")[0][0].toInt(), 1);
}
