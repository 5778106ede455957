#include "platform/data/Table.h"
#include "platform/core/Error.h"
#include "platform/data/CheckedCast.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace platform::data;

namespace {

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        path = dir.file("klasse.sqlite");
        cn = Connection::openSqlite(path, true);
        cn->execute(
            "CREATE TABLE Namen (Nummer INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40) NOT NULL, "
            "Vorname VARCHAR(40), PLZ TEXT, Ort VARCHAR(40) DEFAULT 'Dresden', Geburtsdatum DATE, "
            "Fahrschueler BOOLEAN)");
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void addPupil(Table& t, const QString& name, const QString& vorname) {
        t.append();
        t.fieldByName("Name").setAsString(name);
        t.fieldByName("Vorname").setAsString(vorname);
        t.post();
    }

    int countRows(const QString& table) {
        return cn->select("SELECT count(*) FROM " + Connection::quoteIdentifier(table))[0][0].toInt();
    }

    testsupport::TempDir dir;
    QString path;
    std::unique_ptr<Connection> cn;
};

} // namespace

TEST_F(TableTest, EveryFieldTypeSurvivesItsTextFormThroughTheDatabase) {
    const struct {
        const char* column;
        const char* declared;
        FieldType type;
        const char* text;
    } columns[] = {
        {"S", "VARCHAR(40)", FieldType::String, "Müller-Lüdenscheidt"},
        {"W", "NVARCHAR(40)", FieldType::WideString, "Łukasz Şükrü"},
        {"M", "TEXT", FieldType::Memo, "01067"},
        {"FM", "FMTMEMO", FieldType::FmtMemo, "Zeile 1\r\nZeile 2"},
        {"WM", "NTEXT", FieldType::WideMemo, "ß€"},
        {"I", "INTEGER", FieldType::Integer, "-123456"},
        {"SI", "SMALLINT", FieldType::SmallInt, "-32768"},
        {"WO", "WORD", FieldType::Word, "65535"},
        {"LI", "BIGINT", FieldType::LargeInt, "9000000000000"},
        {"B", "BOOLEAN", FieldType::Boolean, "Wahr"},
        {"B2", "BOOL", FieldType::Boolean, "Falsch"},
        {"F", "DOUBLE", FieldType::Float, "12,5"},
        {"F2", "REAL", FieldType::Float, "0,30000000000000004"},
        {"C", "CURRENCY", FieldType::Currency, "1234567,89"},
        {"D", "DECIMAL(10,2)", FieldType::BCD, "-0,25"},
        {"DA", "DATE", FieldType::Date, "15.03.2016"},
        {"DO", "DATE", FieldType::Date, "01.01.1916"},
        {"T", "TIME", FieldType::Time, "14:30:05"},
        {"DT", "DATETIME", FieldType::DateTime, "15.03.2016 14:30:00"},
        {"TS", "TIMESTAMP", FieldType::DateTime, "29.02.2000 00:00:00"},
        {"BL", "BLOB", FieldType::Blob, "binär"},
        {"BY", "BINARY(4)", FieldType::Bytes, "abcd"},
        {"VB", "VARBINARY(8)", FieldType::VarBytes, "xy"},
        {"G", "GRAPHIC", FieldType::Graphic, "GIF89a"},
        {"GU", "GUID", FieldType::Guid, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
    };
    QStringList ddl{"Nummer INTEGER PRIMARY KEY AUTOINCREMENT"};
    for (const auto& c : columns) {
        ddl << Connection::quoteIdentifier(c.column) + ' ' + c.declared;
    }
    cn->execute("CREATE TABLE Alle (" + ddl.join(", ") + ")");
    {
        Table t(*cn, "Alle");
        t.open();
        ASSERT_EQ(t.fieldCount(), int(std::size(columns)) + 1);
        EXPECT_EQ(t.fields(0).type(), FieldType::AutoInc);
        for (int i = 0; i < int(std::size(columns)); ++i) {
            EXPECT_EQ(t.fieldDefs()[i + 1].name, columns[i].column);
            EXPECT_EQ(t.fields(i + 1).type(), columns[i].type) << columns[i].column;
        }
        t.append();
        for (const auto& c : columns) {
            t.fieldByName(c.column).setAsString(QString::fromUtf8(c.text));
        }
        t.post();
        t.append(); // a record of nulls
        t.fieldByName("S").setAsString("leer");
        t.post();
    }
    // Read back through a new connection, so nothing comes from memory.
    cn.reset();
    cn = Connection::openSqlite(path, false);
    Table t(*cn, "Alle");
    t.open();
    ASSERT_EQ(t.recordCount(), 2);
    t.first();
    for (const auto& c : columns) {
        EXPECT_EQ(t.fieldByName(c.column).asString(), QString::fromUtf8(c.text)) << c.column;
    }
    EXPECT_EQ(t.fieldByName("DA").asDateTime().date(), QDate(2016, 3, 15));
    EXPECT_DOUBLE_EQ(t.fieldByName("F").asFloat(), 12.5);
    EXPECT_TRUE(t.fieldByName("B").asBoolean());
    EXPECT_EQ(t.fieldByName("I").asInteger(), -123456);
    EXPECT_EQ(t.fieldByName("LI").asLargeInt(), 9000000000000LL);
    t.next();
    for (const auto& c : columns) {
        if (QString(c.column) != "S") {
            EXPECT_TRUE(t.fieldByName(c.column).isNull()) << c.column;
            EXPECT_EQ(t.fieldByName(c.column).asString(), "") << c.column;
        }
    }
    EXPECT_EQ(t.fieldByName("F").asFloat(), 0);
    EXPECT_FALSE(t.fieldByName("B").asBoolean());
    // Dates are stored in SQLite's own form, so SQL date functions work on them.
    EXPECT_EQ(cn->select("SELECT DA, DT, B FROM Alle WHERE Nummer = 1")[0],
              (QVariantList{"2016-03-15", "2016-03-15 14:30:00", qlonglong(1)}));
}

TEST_F(TableTest, TextThatAFieldCannotTakeThrowsAndTheRecordStaysEditable) {
    Table t(*cn, "Namen");
    t.open();
    t.append();
    t.fieldByName("Name").setAsString("Meier");
    try {
        t.fieldByName("Geburtsdatum").setAsString("32.13.2020");
        FAIL() << "accepted";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), "'32.13.2020' ist kein gültiges Datum");
        EXPECT_EQ(e.detail(), "Feld 'Geburtsdatum'");
    }
    EXPECT_THROW(t.fieldByName("Fahrschueler").setAsString("vielleicht"), platform::Error);
    EXPECT_EQ(t.state(), DataSetState::Insert);
    t.fieldByName("Geburtsdatum").setAsString("15.03.2016");
    t.post();
    EXPECT_EQ(countRows("Namen"), 1);
    // A field of a record in browse state cannot be set.
    EXPECT_THROW(t.fieldByName("Name").setAsString("X"), platform::Error);
}

TEST_F(TableTest, AutoIncrementIsNeverWrittenAndGetsItsValueOnPost) {
    Table t(*cn, "Namen");
    t.open();
    EXPECT_EQ(t.fieldByName("Nummer").type(), FieldType::AutoInc);
    EXPECT_FALSE(t.fieldByName("Nummer").required());
    EXPECT_TRUE(t.fieldByName("Name").required());
    t.append();
    t.fieldByName("Nummer").setAsString("500"); // ignored on write
    t.fieldByName("Name").setAsString("Meier");
    t.post();
    EXPECT_EQ(t.fieldByName("Nummer").asInteger(), 1);
    addPupil(t, "Schulz", "Anna");
    EXPECT_EQ(t.fieldByName("Nummer").asInteger(), 2);
    t.remove();
    addPupil(t, "Weber", "Tom");
    EXPECT_EQ(t.fieldByName("Nummer").asInteger(), 3); // AUTOINCREMENT never reuses a number
    EXPECT_EQ(cn->select("SELECT Nummer FROM Namen ORDER BY Nummer"),
              (QList<QVariantList>{{qlonglong(1)}, {qlonglong(3)}}));
}

TEST_F(TableTest, FieldsLeftUnsetKeepTheColumnDefault) {
    Table t(*cn, "Namen");
    t.open();
    addPupil(t, "Meier", "Jan");
    EXPECT_EQ(t.fieldByName("Ort").asString(), "Dresden");
    EXPECT_TRUE(t.fieldByName("PLZ").isNull());
    // A memo column declared TEXT keeps the leading zero of a postal code.
    t.edit();
    t.fieldByName("PLZ").setAsString("01067");
    t.post();
    EXPECT_EQ(cn->select("SELECT PLZ, Ort FROM Namen")[0], (QVariantList{"01067", "Dresden"}));
}

TEST_F(TableTest, FailedPostAddsTheProviderErrorAndKeepsTheRecordPending) {
    Table t(*cn, "Namen");
    t.open();
    t.append();
    t.fieldByName("Vorname").setAsString("ohne Namen");
    EXPECT_THROW(t.post(), platform::Error);
    ASSERT_EQ(cn->errors().size(), 1);
    const ProviderError& e = cn->errors().last();
    EXPECT_EQ(e.number & 0xff, 19); // SQLite's constraint code, extended by the kind of constraint
    EXPECT_EQ(e.source, "SQLite");
    EXPECT_TRUE(e.description.contains("NOT NULL")) << e.description.toStdString();
    EXPECT_EQ(e.sqlState, "23000");
    EXPECT_EQ(t.state(), DataSetState::Insert);
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "ohne Namen");
    // Mended, the same record posts.
    t.fieldByName("Name").setAsString("Meier");
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    // Cancel drops a failing record.
    t.append();
    t.fieldByName("Vorname").setAsString("wieder ohne");
    EXPECT_THROW(t.post(), platform::Error);
    EXPECT_EQ(cn->errors().size(), 2);
    t.cancel();
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("Name").asString(), "Meier");
    cn->clearErrors();
    EXPECT_TRUE(cn->errors().isEmpty());
    // Statements and table names that fail are listed as well.
    EXPECT_THROW(cn->execute("INSERT INTO Fehlt VALUES (1)"), platform::Error);
    Table missing(*cn, "Fehlt");
    EXPECT_THROW(missing.open(), platform::Error);
    EXPECT_EQ(cn->errors().size(), 2);
    EXPECT_EQ(cn->errors()[0].sqlState, "42000");
}

TEST_F(TableTest, TransactionsCommitRollBackAndNest) {
    Table t(*cn, "Namen");
    t.open();
    EXPECT_EQ(cn->beginTrans(), 1);
    EXPECT_TRUE(cn->inTransaction());
    addPupil(t, "Meier", "Jan");
    addPupil(t, "Meier", "Jana");
    cn->rollbackTrans();
    EXPECT_FALSE(cn->inTransaction());
    EXPECT_EQ(countRows("Namen"), 0);
    EXPECT_EQ(t.recordCount(), 0); // the open table follows the rollback
    EXPECT_TRUE(t.eof());

    cn->beginTrans();
    addPupil(t, "Meier", "Jan");
    EXPECT_EQ(cn->beginTrans(), 2);
    addPupil(t, "Schulz", "Anna");
    cn->rollbackTrans(); // only the inner part
    cn->commitTrans();
    EXPECT_EQ(t.recordCount(), 1);
    t.close();
    cn.reset();
    cn = Connection::openSqlite(path, false);
    EXPECT_EQ(cn->select("SELECT Name, Vorname FROM Namen"), (QList<QVariantList>{{"Meier", "Jan"}}));
    EXPECT_THROW(cn->commitTrans(), platform::Error);
    EXPECT_THROW(cn->rollbackTrans(), platform::Error);
}

TEST_F(TableTest, NamesAndValuesFromOutsideNeverBecomeSql) {
    const QString evilTable = "x\"; DROP TABLE Namen; --";
    const QString evilColumn = "a\" TEXT); DROP TABLE Namen; --";
    const QString evilValue = "'); DROP TABLE Namen; --";
    EXPECT_EQ(Connection::quoteIdentifier("a\"b"), "\"a\"\"b\"");
    cn->execute("CREATE TABLE " + Connection::quoteIdentifier(evilTable) + " (" +
                Connection::quoteIdentifier(evilColumn) + " TEXT)");
    {
        Table t(*cn, evilTable);
        t.open();
        ASSERT_EQ(t.fieldCount(), 1);
        EXPECT_EQ(t.fields(0).name(), evilColumn);
        t.append();
        t.fieldByName(evilColumn).setAsString(evilValue);
        t.post();
        t.edit();
        t.fields(0).setAsString(evilValue + "2");
        t.post();
        t.close();
        t.open();
        EXPECT_EQ(t.fields(0).asString(), evilValue + "2");
        EXPECT_EQ(t.fieldByName(evilColumn).asString(), evilValue + "2");
    }
    Table wrong(*cn, "Namen; DROP TABLE Namen");
    EXPECT_THROW(wrong.open(), platform::Error);
    EXPECT_TRUE(cn->tableExists("Namen"));
    EXPECT_TRUE(cn->tableNames().contains(evilTable));
    EXPECT_EQ(cn->select("SELECT count(*) FROM Namen WHERE Name = ?", {evilValue})[0][0].toInt(), 0);
}

TEST_F(TableTest, ColumnNamedRowidDoesNotConfuseTheRecordIds) {
    cn->execute("CREATE TABLE Liste (rowid TEXT, Wert INTEGER)");
    Table t(*cn, "liste"); // names are found without regard to case
    t.open();
    for (int i = 0; i < 3; ++i) {
        t.append();
        t.fieldByName("ROWID").setAsString(QString("r%1").arg(i));
        t.fieldByName("wert").setAsInteger(i * 10);
        t.post();
    }
    t.first();
    t.next();
    t.edit();
    t.fieldByName("Wert").setAsInteger(99);
    t.post();
    EXPECT_EQ(cn->select("SELECT rowid, Wert FROM Liste ORDER BY _rowid_"),
              (QList<QVariantList>{{"r0", qlonglong(0)}, {"r1", qlonglong(99)}, {"r2", qlonglong(20)}}));
}

TEST_F(TableTest, CursorMovesAndPendingEditsFinishOnMove) {
    Table t(*cn, "Namen");
    t.open();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.bof());
    EXPECT_TRUE(t.eof());
    addPupil(t, "Meier", "Jan");
    addPupil(t, "Meier", "Jana");
    addPupil(t, "Schulz", "Anna");
    QStringList seen;
    for (t.first(); !t.eof(); t.next()) {
        seen << t.fieldByName("Vorname").asString();
    }
    EXPECT_EQ(seen, (QStringList{"Jan", "Jana", "Anna"}));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Anna"); // eof stays on the last record
    t.last();
    EXPECT_TRUE(t.eof());
    t.prior();
    EXPECT_EQ(t.recNo(), 2);
    t.prior();
    t.prior();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Jan");

    // A changed record is posted by the next move, an unchanged new one is dropped.
    t.edit();
    t.fieldByName("Vorname").setAsString("Jannik");
    t.next();
    t.append();
    t.first();
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Jannik");
    EXPECT_EQ(countRows("Namen"), 3);
    // edit() on a record being inserted changes nothing.
    t.append();
    t.edit();
    EXPECT_EQ(t.state(), DataSetState::Insert);
    t.fieldByName("Name").setAsString("Weber");
    t.first();
    EXPECT_EQ(countRows("Namen"), 4);
    // cancel() of an edit restores the record.
    t.edit();
    t.fieldByName("Name").setAsString("Falsch");
    t.cancel();
    EXPECT_EQ(t.fieldByName("Name").asString(), "Meier");
    t.close();
    EXPECT_FALSE(t.active());
    EXPECT_THROW(t.first(), platform::Error);
}

TEST_F(TableTest, RefreshShowsRecordsAddedByAnotherConnection) {
    Table t(*cn, "Namen");
    t.open();
    addPupil(t, "Meier", "Jan");
    auto other = Connection::openSqlite(path, false);
    EXPECT_NE(other->connectionName(), cn->connectionName());
    other->execute("INSERT INTO Namen (Name, Vorname) VALUES (?, ?)", {"Schulz", "Anna"});
    t.refresh();
    EXPECT_EQ(t.recordCount(), 2);
    t.last();
    EXPECT_EQ(t.fieldByName("Name").asString(), "Schulz");
}

TEST_F(TableTest, TheRecordListIsReadWhenFirstNeededAndTheCursorRulesHold) {
    Table t(*cn, "Namen");
    t.open();
    addPupil(t, "Meier", "Jan");
    addPupil(t, "Meier", "Jana");
    auto other = Connection::openSqlite(path, false);
    // Opened, refreshed and moved without a look at the records: the list is read at the first
    // question, and the cursor is where open(), first() and last() put it.
    t.close();
    t.open();
    other->execute("INSERT INTO Namen (Name, Vorname) VALUES (?, ?)", {"Schulz", "Anna"});
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 1);
    EXPECT_EQ(t.recordCount(), 3);
    t.refresh();
    t.last();
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Anna");
    EXPECT_TRUE(t.eof());
    // A refresh keeps the cursor on its place, within the records that are left.
    other->execute("DELETE FROM Namen WHERE Vorname = ?", {"Jan"});
    t.refresh();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.currentValues().value(2).toString(), "Anna");
    // Changes right after a refresh go to the records as they are now.
    t.refresh();
    t.first();
    t.edit();
    t.fieldByName("Vorname").setAsString("Janina");
    t.post();
    t.refresh();
    addPupil(t, "Weber", "Paul");
    t.refresh();
    t.remove();
    EXPECT_EQ(cn->select("SELECT Vorname FROM Namen ORDER BY Nummer"),
              (QList<QVariantList>{{"Janina"}, {"Anna"}}));
    EXPECT_EQ(t.fieldByName("Vorname").asString(), "Anna");
    // A rolled-back append is gone from the table too.
    cn->beginTrans();
    addPupil(t, "Koch", "Leon");
    cn->rollbackTrans();
    EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(TableTest, FieldsAreFoundWithoutRegardToCase) {
    Table t(*cn, "Namen");
    t.open();
    EXPECT_EQ(&t.fieldByName("VORNAME"), &t.fieldByName("vorname"));
    EXPECT_EQ(t.findField("Unbekannt"), nullptr);
    try {
        t.fieldByName("Unbekannt");
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), "Feld 'Unbekannt' nicht gefunden");
    }
    EXPECT_THROW(t.fields(99), platform::Error);
}

TEST_F(TableTest, DisabledControlsHoldBackNotificationsUntilEnabled) {
    Table t(*cn, "Namen");
    int changed = 0;
    QObject::connect(t.notifier(), &DataSetNotifier::changed, [&] { ++changed; });
    t.open();
    EXPECT_EQ(changed, 1);
    addPupil(t, "Meier", "Jan");
    EXPECT_EQ(changed, 2);
    t.disableControls();
    t.disableControls();
    EXPECT_TRUE(t.controlsDisabled());
    addPupil(t, "Meier", "Jana");
    addPupil(t, "Schulz", "Anna");
    t.enableControls();
    EXPECT_EQ(changed, 2);
    t.enableControls();
    EXPECT_FALSE(t.controlsDisabled());
    EXPECT_EQ(changed, 3);
    t.enableControls(); // unbalanced enable is harmless
    EXPECT_EQ(changed, 3);
}

TEST_F(TableTest, CheckedCastAcceptsOnlyATable) {
    Table t(*cn, "Namen");
    ClientDataSet memory;
    DataSet* asDataSet = &t;
    EXPECT_EQ(&asTable(asDataSet), &t);
    for (DataSet* wrong : {static_cast<DataSet*>(&memory), static_cast<DataSet*>(nullptr)}) {
        try {
            asTable(wrong);
            FAIL();
        } catch (const platform::InvalidCastError& e) {
            EXPECT_EQ(e.message(), "Ungültige Typumwandlung");
        }
    }
    EXPECT_EQ(&checkedCast<ClientDataSet>(&memory), &memory);
}

TEST_F(TableTest, OpeningRefusesMissingFilesAndFilesThatAreNoDatabase) {
    EXPECT_THROW(Connection::openSqlite(dir.file("fehlt.sqlite"), false), platform::Error);
    EXPECT_FALSE(QFile::exists(dir.file("fehlt.sqlite")));
    QFile junk(dir.file("kaputt.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(Connection::openSqlite(junk.fileName(), false), platform::Error);
    EXPECT_THROW(Connection::openSqlite(dir.path(), true), platform::Error);
}

TEST_F(TableTest, ClosingTheConnectionClosesItsTables) {
    Table t(*cn, "Namen");
    t.open();
    addPupil(t, "Meier", "Jan");
    cn.reset();
    EXPECT_FALSE(t.active());
    EXPECT_THROW(t.open(), platform::Error);
}
