// The data layer on both of its databases: an SQLite file and a schema on the PostgreSQL test
// server.
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresUri.h"
#include "platform/data/Table.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace platform::data;

namespace {

// Runs each TEST_P body once per Backend value. GoogleTest builds a new fixture object for every
// run, so each test starts with a fresh directory or schema and creates the tables it needs
// itself.
class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The tests pass texts such as "2,5" and "15.03.2016", which only read as 2.5 and a date
        // under German rules. The default locale belongs to the whole process, so TearDown must
        // put the C locale back for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        cn = connect();
    }
    void TearDown() override {
        // The connection has to close before its database goes: schema and dir are destroyed with
        // the fixture object, after TearDown.
        cn.reset();
        QLocale::setDefault(QLocale::c());
    }

    // A second connection to the same database, so nothing comes from the first one's memory.
    std::unique_ptr<Connection> connect() {
        // Every call names the same file in dir, so a later connection finds the tables an earlier
        // one made.
        if (GetParam() == Backend::Sqlite)
            return Connection::openSqlite(dir.file("daten.sqlite"), true);
        // The schema is created on the first call and reused afterwards; a new one per call would
        // give the second connection an empty database. Its name holds a space, an umlaut and
        // double quotes, so each statement also tests the quoting.
        if (!schema)
            schema = std::make_unique<testsupport::PostgresSchema>(QStringLiteral("Klasse 3ä \"x\""));
        return Connection::openPostgres(PostgresUri::parse(schema->uri()));
    }

    QString q(const QString& name) const { return Connection::quoteIdentifier(name); }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::PostgresSchema> schema;
    std::unique_ptr<Connection> cn;
};

// GoogleTest appends this to the test name and accepts only letters, digits and underscores there.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
}

} // namespace

TEST_P(BackendTest, TheFieldTypesOfAClassSurviveTheDatabaseWithTheirTypeCodes) {
    const QString table = QStringLiteral("Schüler \"neu\"");
    // The first arg() call fills %1 to %13 in one pass, the second fills the lowest markers left,
    // %14 and %15.
    cn->execute(QStringLiteral("CREATE TABLE %1 (%2 %3, %4 %5, %6 %7, %8 %9, %10 %11, %12 %13, %14 %15)")
                    .arg(cn->qualifiedName(table), q("Nummer"), cn->columnType(FieldType::AutoInc), q("Name"),
                         cn->columnType(FieldType::String, 40), q("Geschwister"),
                         cn->columnType(FieldType::Integer), q("Note"), cn->columnType(FieldType::Float),
                         q("Geburtsdatum"), cn->columnType(FieldType::Date), q("Fahrschüler"),
                         cn->columnType(FieldType::Boolean))
                    .arg(q("Bemerkung"), cn->columnType(FieldType::Memo)));
    // The table was created as Schüler "neu", so the lookup has to ignore case for the umlaut too.
    // Only finding a name is checked, not its spelling.
    EXPECT_EQ(cn->storedTableName(QStringLiteral("SCHÜLER \"NEU\"")).isEmpty(), false);
    // Pasted into a statement, this text would end the literal and start a second command. Its 36
    // characters fit the 40 of the column, so it must be stored and come back unchanged.
    const QString hostile = QStringLiteral("'); DROP TABLE \"Schüler \"\"neu\"\"\"; --");
    {
        Table t(*cn, table);
        t.open();
        const QList<std::pair<const char*, FieldType>> expected = {
            {"Nummer", FieldType::AutoInc},      {"Name", FieldType::String},
            {"Geschwister", FieldType::Integer}, {"Note", FieldType::Float},
            {"Geburtsdatum", FieldType::Date},   {"Fahrschüler", FieldType::Boolean},
            {"Bemerkung", FieldType::Memo}};
        // An ASSERT, because the loop below indexes the fields by the expected count and must not
        // run past the end.
        ASSERT_EQ(t.fieldCount(), int(expected.size()));
        for (int i = 0; i < int(expected.size()); ++i) {
            EXPECT_EQ(t.fieldDefs()[i].name, QString::fromUtf8(expected[i].first));
            EXPECT_EQ(t.fields(i).type(), expected[i].second) << expected[i].first;
        }
        EXPECT_EQ(t.fieldDefs()[1].size, 40);
        t.append();
        t.fieldByName("Name").setAsString(hostile);
        t.fieldByName("Geschwister").setAsString("2");
        t.fieldByName("Note").setAsString("2,5");
        t.fieldByName("Geburtsdatum").setAsString("15.03.2016");
        t.fieldByName("Fahrschüler").setAsString("Wahr");
        t.fieldByName("Bemerkung").setAsString("01067 Dresden\nZeile 2");
        t.post();
        // The database assigns the key; after post() it must be readable from the current record
        // without opening the table again.
        EXPECT_EQ(t.fieldByName("Nummer").asInteger(), 1);
        t.append(); // a record of nulls
        t.fieldByName("Name").setAsString("leer");
        t.post();
        EXPECT_EQ(t.fieldByName("Nummer").asInteger(), 2);
    }
    // The new connection is opened while the old one still exists; the assignment then closes the
    // old one.
    cn = connect();
    Table t(*cn, table);
    t.open();
    ASSERT_EQ(t.recordCount(), 2);
    t.first();
    EXPECT_EQ(t.fieldByName("Name").asString(), hostile);
    EXPECT_EQ(t.fieldByName("Geschwister").asInteger(), 2);
    EXPECT_DOUBLE_EQ(t.fieldByName("Note").asFloat(), 2.5);
    EXPECT_EQ(t.fieldByName("Geburtsdatum").asDateTime().date(), QDate(2016, 3, 15));
    EXPECT_TRUE(t.fieldByName("Fahrschüler").asBoolean());
    EXPECT_EQ(t.fieldByName("Bemerkung").asString(), "01067 Dresden\nZeile 2");
    t.next();
    // The second record was posted with nothing but a name, so the fields left untouched must read
    // as null and not as 0, false or an empty text.
    for (const char* field : {"Geschwister", "Note", "Geburtsdatum", "Fahrschüler", "Bemerkung"})
        EXPECT_TRUE(t.fieldByName(field).isNull()) << field;

    // Changing and deleting go by the key.
    t.first();
    t.edit();
    t.fieldByName("Fahrschüler").setAsString("Falsch");
    t.post();
    t.last();
    t.remove();
    cn = connect();
    // The first record was changed and the last removed, so one row with key 1 is left.
    // PostgreSQL's count(*) is a bigint while min() keeps the column's integer type, hence the
    // plain int expected there.
    EXPECT_EQ(
        cn->select(QStringLiteral("SELECT count(*), min(%1) FROM %2").arg(q("Nummer"), q(table))).value(0),
        (QVariantList{qlonglong(1), GetParam() == Backend::Sqlite ? QVariant(qlonglong(1)) : QVariant(1)}));
    Table again(*cn, table);
    again.open();
    EXPECT_FALSE(again.fieldByName("Fahrschüler").asBoolean());
    // Tells a stored false from a null, which the check above alone would not do.
    EXPECT_FALSE(again.fieldByName("Fahrschüler").isNull());
}

TEST_P(BackendTest, ManyRecordsReadInOrderWhileOtherStatementsRunBetween) {
    cn->execute(QStringLiteral("CREATE TABLE %1 (%2 %3, %4 %5)")
                    .arg(cn->qualifiedName("Liste"), q("Nummer"), cn->columnType(FieldType::AutoInc),
                         q("Wert"), cn->columnType(FieldType::Integer)));
    // One transaction around all the inserts; without it SQLite would commit, and write to disk,
    // once per row.
    cn->beginTrans();
    // Row n (from 0) holds 3n, so the values run from 0 to 3606 and a skipped, repeated or
    // misplaced record shows at its position.
    for (int i = 0; i < 1203; ++i)
        cn->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(q("Liste"), q("Wert")), {i * 3});
    cn->commitTrans();
    Table t(*cn, QStringLiteral("Liste"));
    t.open();
    ASSERT_EQ(t.recordCount(), 1203);
    int expected = 0;
    for (t.first(); !t.eof(); t.next()) {
        ASSERT_EQ(t.fieldByName("Wert").asInteger(), expected * 3) << expected;
        cn->select(QStringLiteral("SELECT 1")); // another statement must not end the reading
        ++expected;
    }
    // Catches a walk that reaches eof() too early, which the checks inside the loop cannot see.
    EXPECT_EQ(expected, 1203);
}

// Two levels are traced: "a" is inserted in the outer transaction, "b" in the inner one, "c" in a
// later transaction of its own. Only "a" may survive.
TEST_P(BackendTest, ARolledBackTransactionLeavesNothingAndSavepointsNest) {
    cn->execute(QStringLiteral("CREATE TABLE %1 (%2 %3, %4 %5)")
                    .arg(cn->qualifiedName("T"), q("Nummer"), cn->columnType(FieldType::AutoInc), q("Name"),
                         cn->columnType(FieldType::String, 10)));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(q("T"), q("Name"));
    cn->beginTrans();
    // insert() returns the key the database gave to the new row; its last argument names the key
    // column.
    EXPECT_EQ(cn->insert(insert, {"a"}, QStringLiteral("Nummer")), 1);
    cn->beginTrans();
    EXPECT_EQ(cn->insert(insert, {"b"}, QStringLiteral("Nummer")), 2);
    // Undoes the inner level alone, so "b" goes and "a" stays pending until commitTrans() ends the
    // outer level.
    cn->rollbackTrans();
    cn->commitTrans();
    cn->beginTrans();
    cn->execute(insert, {"c"});
    // No outer level is open here, so this rolls back the whole transaction.
    cn->rollbackTrans();
    EXPECT_EQ(cn->select(QStringLiteral("SELECT %1 FROM %2").arg(q("Name"), q("T"))),
              (QList<QVariantList>{{"a"}}));
}

TEST_P(BackendTest, FailedStatementsFillTheProviderErrorList) {
    // Starts from an empty list, so that the size check below counts this one failure.
    cn->clearErrors();
    EXPECT_THROW(cn->select(QStringLiteral("SELECT * FROM %1").arg(q("Fehlt"))), platform::Error);
    ASSERT_EQ(cn->errors().size(), 1);
    const ProviderError& e = cn->errors().last();
    EXPECT_EQ(e.source, GetParam() == Backend::Sqlite ? "SQLite" : "PostgreSQL");
    // 42P01 is PostgreSQL's own state for an undefined table. SQLite has no SQLSTATE, so the
    // general 42000 is expected for it.
    EXPECT_EQ(e.sqlState, GetParam() == Backend::Sqlite ? "42000" : "42P01");
    EXPECT_TRUE(e.description.contains("Fehlt")) << e.description.toStdString();
    EXPECT_TRUE(cn->tableNames().isEmpty());
    // Asking for the columns of an unknown table gives an empty list, while opening a Table on it
    // throws.
    EXPECT_TRUE(cn->columns(QStringLiteral("Fehlt")).isEmpty());
    Table t(*cn, QStringLiteral("Fehlt"));
    EXPECT_THROW(t.open(), platform::Error);
}

// SQLite stores a text of any length in a VARCHAR(n) column, a server refuses it: the dataset
// holds both to the declared length, so a class file takes nothing a server class would refuse.
TEST_P(BackendTest, TextsLongerThanTheirColumnAreRefusedOnEitherDatabaseWithFieldLimitAndValue) {
    cn->execute(QStringLiteral("CREATE TABLE %1 (%2 %3, %4 %5, %6 %7, %8 %9)")
                    .arg(cn->qualifiedName("K"), q("Nummer"), cn->columnType(FieldType::AutoInc),
                         q("Religion"), cn->columnType(FieldType::String, 20), q("Geschlecht"),
                         cn->columnType(FieldType::String, 1), q("Bemerkung"),
                         cn->columnType(FieldType::Memo)));
    Table t(*cn, QStringLiteral("K"));
    t.open();
    const QString hundred(100, u'r');
    // The messages are compared in full. A long value is quoted by its first 60 characters and an
    // ellipsis, a short one completely.
    const struct {
        const char* field;
        QString value;
        QString message;
    } refused[] = {
        {"Religion", hundred,
         QStringLiteral("„%1…“ ist zu lang: Das Feld „Religion“ nimmt höchstens 20 Zeichen auf.")
             .arg(hundred.left(60))},
        {"Geschlecht", QStringLiteral("0123"),
         QStringLiteral("„0123“ ist zu lang: Das Feld „Geschlecht“ nimmt höchstens 1 Zeichen auf.")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.field);
        t.append();
        // Both ways into a field, as text and as a variant, must refuse the value with the same
        // message.
        for (bool asText : {true, false}) {
            try {
                if (asText)
                    t.fieldByName(QString::fromLatin1(c.field)).setAsString(c.value);
                else
                    t.fieldByName(QString::fromLatin1(c.field)).setValue(c.value);
                // ADD_FAILURE goes on where FAIL would return, so the other way in, cancel() and
                // the next case still run.
                ADD_FAILURE() << "stored " << c.value.toStdString();
            } catch (const platform::Error& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        // Drops the unfinished record, so that it is never posted and the next case starts with
        // its own.
        t.cancel();
    }
    // Exactly the declared length fits, characters beyond the Basic Multilingual Plane and umlauts
    // counted as one each; a memo takes any length.
    const QString twenty = QString(18, u'ä') + QStringLiteral("😀x");
    // The text of 18 umlauts, an emoji and an x has 20 characters but 21 UTF-16 units, since the
    // emoji is a surrogate pair. A check by QString::size() would refuse it.
    t.append();
    t.fieldByName("Religion").setAsString(twenty);
    t.fieldByName("Geschlecht").setAsString(QStringLiteral("W"));
    t.fieldByName("Bemerkung").setAsString(QString(5000, u'b'));
    t.post();
    EXPECT_EQ(connect()->select(QStringLiteral("SELECT %1 FROM %2").arg(q("Religion"), q("K"))),
              (QList<QVariantList>{{twenty}}));
}

INSTANTIATE_TEST_SUITE_P(BeideDatenbanken, BackendTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// PostgreSQL alone: logging in and its failures.
TEST(PostgresConnectionTest, LoginFailuresSayWhatIsWrongAndNeverShowThePassword) {
    testsupport::PostgresSchema schema;
    PostgresUri uri = PostgresUri::parse(schema.uri());
    const QString wrong = QStringLiteral("falsch-Geheim-123");
    try {
        Connection::openPostgres(uri, wrong);
        FAIL() << "wrong password accepted";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("Passwort stimmen nicht")) << e.message().toStdString();
        // Looks at the full text, as the password must not turn up outside the short message
        // either.
        EXPECT_FALSE(e.fullText().contains(wrong));
    }
    // Each further case changes one part of a fresh copy of the working address, so the failure
    // can only come from that part.
    PostgresUri closed = uri;
    closed.port = 1; // nothing listens there
    try {
        Connection::openPostgres(closed);
        FAIL() << "connected to a closed port";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains("nicht erreichbar")) << e.message().toStdString();
    }
    PostgresUri noDatabase = uri;
    noDatabase.database = QStringLiteral("gibt_es_nicht");
    EXPECT_THROW(Connection::openPostgres(noDatabase), platform::Error);
}

TEST(PostgresConnectionTest, AValueTooLongForItsColumnIsRefusedWithTheServersState) {
    testsupport::PostgresSchema schema;
    auto cn = Connection::openPostgres(PostgresUri::parse(schema.uri()));
    cn->execute(QStringLiteral("CREATE TABLE %1 (\"Nummer\" %2, \"PLZ\" VARCHAR(5))")
                    .arg(cn->qualifiedName(QStringLiteral("K")), cn->columnType(FieldType::AutoInc)));
    // The dataset refuses the text before the server sees it (see TextsLongerThanTheirColumn...);
    // a statement of its own meets the server's rule.
    EXPECT_THROW(
        cn->execute(QStringLiteral("INSERT INTO \"K\" (\"PLZ\") VALUES (?)"), {QStringLiteral("0106799")}),
        platform::Error);
    // 22001 is the standard state for text too long for its column: seven characters were sent to
    // a VARCHAR(5).
    EXPECT_EQ(cn->errors().last().sqlState, "22001");
    // The test server speaks German, as a school's server does: its message is the provider
    // error's text, without the severity word in front.
    EXPECT_EQ(cn->errors().last().description, QStringLiteral("Wert zu lang für Typ character varying(5)"))
        << cn->errors().last().description.toStdString();
    // The refused INSERT must leave no row behind, not even one with a shortened value.
    EXPECT_EQ(cn->select(QStringLiteral("SELECT count(*) FROM \"K\""))[0][0].toInt(), 0);
}
