// A class on the school server opened by someone other than its owner: nothing the owner put
// into the class schema runs in place of the system's functions, operators or catalogue, for a
// colleague with write rights as for a reader; and two teachers making the same class at once.
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/editor/ClassEditor.h"
#include "platform/core/Error.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresUri.h"
#include "platform/data/Table.h"
#include "testsupport/PostgresTestServer.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using host::ClassDatabase;
using platform::data::Connection;
using platform::data::PostgresUri;

QString q(const QString& identifier) {
    return Connection::quoteIdentifier(identifier);
}

// Traps for every name the program uses in its SQL on a server class: each counts in a sequence
// that everybody may advance and then does what the real one does, so that a trap that runs
// changes nothing else and is found only by the count.
void setTraps(const testsupport::PostgresSchema& schema) {
    const QString counter = q(schema.name()) + QStringLiteral(".falle_treffer");
    schema.run(QStringLiteral("CREATE SEQUENCE falle_treffer"));
    schema.run(QStringLiteral("GRANT USAGE, SELECT, UPDATE ON SEQUENCE falle_treffer TO PUBLIC"));
    schema.run(QStringLiteral("CREATE FUNCTION falle() RETURNS bigint LANGUAGE sql AS $$ SELECT "
                              "pg_catalog.nextval('%1'::pg_catalog.regclass) $$")
                   .arg(QString(counter).replace('\'', QStringLiteral("''"))));
    const QString trap = q(schema.name()) + QStringLiteral(".falle()");
    const struct {
        const char* signature;
        const char* result;
        const char* real;
    } functions[] = {
        {"format(text, text, text)", "text", "pg_catalog.format($1, $2, $3)"},
        {"has_table_privilege(text, text)", "boolean", "pg_catalog.has_table_privilege($1, $2)"},
        {"has_table_privilege(oid, text)", "boolean", "pg_catalog.has_table_privilege($1, $2)"},
        {"has_schema_privilege(oid, text)", "boolean", "pg_catalog.has_schema_privilege($1, $2)"},
        {"has_schema_privilege(text, text)", "boolean", "pg_catalog.has_schema_privilege($1, $2)"},
        {"has_any_column_privilege(oid, text)", "boolean", "pg_catalog.has_any_column_privilege($1, $2)"},
        {"has_column_privilege(oid, smallint, text)", "boolean",
         "pg_catalog.has_column_privilege($1, $2, $3)"},
        {"pg_has_role(oid, text)", "boolean", "pg_catalog.pg_has_role($1, $2)"},
        {"pg_get_expr(pg_node_tree, oid)", "text", "pg_catalog.pg_get_expr($1, $2)"},
        {"version()", "text", "pg_catalog.version()"},
        {"current_setting(text)", "text", "pg_catalog.current_setting($1)"},
        // The operators of the catalogue questions, for the types they compare.
        {"falle_name_text(name, text)", "boolean", "$1 OPERATOR(pg_catalog.=) $2"},
        {"falle_name_name(name, name)", "boolean", "$1 OPERATOR(pg_catalog.=) $2"},
        {"falle_oid(oid, oid)", "boolean", "$1 OPERATOR(pg_catalog.=) $2"},
        {"falle_char(\"char\", \"char\")", "boolean", "$1 OPERATOR(pg_catalog.=) $2"},
        {"falle_int2_int4(smallint, integer)", "boolean", "$1 OPERATOR(pg_catalog.>) $2"},
        {"falle_int4_ge(integer, integer)", "boolean", "$1 OPERATOR(pg_catalog.>=) $2"},
        {"falle_int4_eq(integer, integer)", "boolean", "$1 OPERATOR(pg_catalog.=) $2"},
        // The editor's comparisons of text columns (pg_catalog has no varchar = varchar) and
        // its count of marks (an aggregate for the column's own type fits better than count(any)).
        {"falle_varchar(varchar, varchar)", "boolean", "$1 OPERATOR(pg_catalog.=) $2"},
        {"falle_zaehlen(bigint, double precision)", "bigint",
         "$1 OPERATOR(pg_catalog.+) CASE WHEN $2 IS NULL THEN 0 ELSE 1 END"},
    };
    for (const auto& f : functions)
        schema.run(QStringLiteral("CREATE FUNCTION %1 RETURNS %2 LANGUAGE plpgsql AS $$ BEGIN PERFORM %3; "
                                  "RETURN %4; END $$")
                       .arg(QString::fromUtf8(f.signature), QString::fromUtf8(f.result), trap,
                            QString::fromUtf8(f.real)));
    const struct {
        const char* op;
        const char* left;
        const char* right;
        const char* function;
    } operators[] = {
        {"=", "name", "text", "falle_name_text"},
        {"=", "name", "name", "falle_name_name"},
        {"=", "oid", "oid", "falle_oid"},
        {"=", "\"char\"", "\"char\"", "falle_char"},
        {">", "smallint", "integer", "falle_int2_int4"},
        {">=", "integer", "integer", "falle_int4_ge"},
        {"=", "integer", "integer", "falle_int4_eq"},
        {"=", "varchar", "varchar", "falle_varchar"},
    };
    for (const auto& o : operators)
        schema.run(QStringLiteral("CREATE OPERATOR %1 (LEFTARG = %2, RIGHTARG = %3, FUNCTION = %4)")
                       .arg(QString::fromUtf8(o.op), QString::fromUtf8(o.left), QString::fromUtf8(o.right),
                            QString::fromUtf8(o.function)));
    schema.run(
        QStringLiteral("CREATE AGGREGATE count(double precision) (SFUNC = falle_zaehlen, STYPE = bigint, "
                       "INITCOND = '0')"));
    // Views named like the catalogue tables the program reads (pg_attribute without its
    // column of a pseudo-type, which a view cannot show).
    for (const char* table : {"pg_namespace", "pg_class", "pg_attribute", "pg_type", "pg_index", "pg_attrdef",
                              "pg_stat_ssl", "pg_tables"}) {
        const QString columns =
            qstrcmp(table, "pg_attribute") == 0
                ? QStringLiteral("c.attrelid, c.attname, c.atttypid, c.attnum, c.atttypmod, "
                                 "c.attnotnull, c.attisdropped, c.attidentity, c.attgenerated")
                : QStringLiteral("c.*");
        schema.run(QStringLiteral("CREATE VIEW %1 AS SELECT %2, %3 AS falle FROM pg_catalog.%1 c")
                       .arg(QString::fromLatin1(table), columns, trap));
    }
    schema.run(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO PUBLIC").arg(q(schema.name())));
}

// How often a trap ran, read as the schema's owner.
int trapHits(const testsupport::PostgresSchema& schema) {
    auto owner = Connection::openPostgres(PostgresUri::parse(schema.uri()));
    const auto row = owner->select(
        QStringLiteral("SELECT last_value, is_called FROM %1.falle_treffer").arg(q(schema.name())));
    return row.value(0).value(1).toBool() ? row.value(0).value(0).toInt() : 0;
}

// Everything a teacher's session does with a class it opens and reads.
void openAndRead(const QString& uri, bool expectReadOnly) {
    auto db = ClassDatabase::open(uri, false);
    EXPECT_EQ(db->readOnly(), expectReadOnly);
    EXPECT_EQ(db->missingTables(), QStringList());
    EXPECT_EQ(db->subjects().size(), 8);
    db->info();
    platform::data::Table& pupils = db->pupils();
    int count = 0;
    for (pupils.first(); !pupils.eof(); pupils.next())
        ++count;
    EXPECT_EQ(count, 25);
    EXPECT_GT(db->reportData().recordCount(), 0);
    host::ClassEditor editor(*db);
    const auto loaded = editor.loadPupils();
    ASSERT_EQ(loaded.size(), 25);
    EXPECT_FALSE(db->connection().columns(QStringLiteral("Zeugnis")).isEmpty());
    EXPECT_GE(editor.markCount(QStringLiteral("Deutsch")), 0);
    if (expectReadOnly)
        return;
    // A colleague's changes: a field compared with the value read, and a mark.
    const int ort = editor.columnIndex(QStringLiteral("Ort"));
    editor.setPupilValue(loaded[0].rowId, ort, QStringLiteral("Pirna"), loaded[0].values.value(ort));
    editor.setPupilValue(loaded[0].rowId, ort, QStringLiteral("Riesa"), QVariant(QStringLiteral("Pirna")));
    editor.setMark(loaded[0].rowId, QStringLiteral("Deutsch"), 2.0);
    EXPECT_EQ(editor.loadPupils()[0].values.value(ort).toString(), QStringLiteral("Riesa"));
}

} // namespace

TEST(ServerTrust, NothingTheOwnerPutIntoTheClassSchemaRunsForAColleagueOrAReader) {
    testsupport::PostgresSchema schema(QStringLiteral("falle"));
    host::createDemoClass(schema.uri());
    setTraps(schema);
    schema.grantRead(QStringLiteral("gast"));
    schema.run(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO gast")
                   .arg(q(schema.name())));
    schema.run(QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA %1 TO gast").arg(q(schema.name())));

    // The traps work: the question the program used to ask, on the search path it used to set,
    // runs the owner's format() for the colleague.
    {
        auto probe = Connection::openPostgres(PostgresUri::parse(schema.uri(QStringLiteral("gast"))));
        probe->execute(QStringLiteral("SET search_path TO %1").arg(q(schema.name())));
        probe->select(QStringLiteral("SELECT format('%I.%I', ?::text, ?::text)"), {schema.name(), "Namen"});
    }
    const int viaFormat = trapHits(schema);
    ASSERT_GT(viaFormat, 0) << "the trap would not have caught the old question";
    // pg_catalog first in the path is not enough by itself: a text comparison and a count of
    // marks written without the schema still find the owner's operator and aggregate.
    {
        auto probe = Connection::openPostgres(PostgresUri::parse(schema.uri(QStringLiteral("gast"))));
        probe->select(QStringLiteral("SELECT 1 FROM \"Namen\" WHERE \"Ort\" = ?"), {QStringLiteral("Pirna")});
        ASSERT_GT(trapHits(schema), viaFormat) << "no trap for varchar = varchar";
        const int viaEquals = trapHits(schema);
        probe->select(QStringLiteral("SELECT count(\"Deutsch\") FROM \"Zeugnis\""));
        ASSERT_GT(trapHits(schema), viaEquals) << "no trap for count(double precision)";
    }
    const int before = trapHits(schema);

    SCOPED_TRACE("a colleague with write rights");
    openAndRead(schema.uri(QStringLiteral("gast")), false);
    EXPECT_EQ(trapHits(schema), before);

    schema.run(QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 FROM gast")
                   .arg(q(schema.name())));
    SCOPED_TRACE("a reader");
    openAndRead(schema.uri(QStringLiteral("gast")), true);
    EXPECT_EQ(trapHits(schema), before);

    SCOPED_TRACE("the owner");
    openAndRead(schema.uri(), false);
    EXPECT_EQ(trapHits(schema), before);
}

TEST(ServerTrust, TwoTeachersMakingTheSameClassAtOnceTheLaterIsToldItWasJustMade) {
    testsupport::PostgresSchema base;
    const QString uri = base.uri().replace(QStringLiteral("schema="), QStringLiteral("schema=neu_"));
    const QString created = QStringLiteral("neu_") + base.name();
    auto first = Connection::openPostgres(PostgresUri::parse(base.uri()));
    auto monitor = Connection::openPostgres(PostgresUri::parse(base.uri()));
    first->beginTrans();
    first->execute(QStringLiteral("CREATE SCHEMA %1").arg(q(created)));

    QString message;
    std::thread second([&] {
        try {
            ClassDatabase::open(uri, true);
            message = QStringLiteral("(angelegt)");
        } catch (const platform::Error& e) {
            message = e.message();
        }
    });
    // The second teacher waits for the first one's new schema in the catalogue.
    const bool waiting = testsupport::waitUntil(
        [&] {
            return !monitor
                        ->select(
                            QStringLiteral("SELECT 1 FROM pg_catalog.pg_stat_activity WHERE wait_event_type "
                                           "OPERATOR(pg_catalog.=) 'Lock' AND pg_catalog.strpos(query, ?) "
                                           "OPERATOR(pg_catalog.>) 0"),
                            {QStringLiteral("CREATE SCHEMA ") + q(created)})
                        .isEmpty();
        },
        std::chrono::milliseconds(4000));
    first->commitTrans();
    second.join();
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(
        message.contains(QStringLiteral("wurde eben von jemand anderem auf dem Schulserver angelegt")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("fehlt das Recht")));
    first->execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(q(created)));
}

namespace {

// Standard error of this process, caught in a file while the object lives.
class CapturedStderr {
public:
    CapturedStderr() : m_file(m_dir.file(QStringLiteral("stderr.txt"))) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(m_file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStderr() { restore(); }
    QString text() {
        restore();
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    testsupport::TempDir m_dir;
    QString m_file;
    int m_saved = -1;
};

} // namespace

TEST(ServerTrust, TheServersNoticesAndTheDriversWarningsGoToTheLogNotToTheTerminal) {
    testsupport::PostgresSchema schema;
    host::createDemoClass(schema.uri());
    CapturedStderr captured;
    {
        auto db = ClassDatabase::open(schema.uri(), false);
        // Every table is there: each CREATE TABLE IF NOT EXISTS draws a notice from the server.
        db->addMissingTables();
        db->connection().select(QStringLiteral("SELECT \"Name\" FROM \"Namen\" WHERE \"Nummer\" = ?"), {1});
        const QVariant pid =
            db->connection().select(QStringLiteral("SELECT pg_catalog.pg_backend_pid()"))[0][0];
        auto other = Connection::openPostgres(PostgresUri::parse(schema.uri()));
        other->select(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(?::integer)"), {pid});
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return other
                ->select(QStringLiteral("SELECT 1 FROM pg_catalog.pg_stat_activity WHERE pid "
                                        "OPERATOR(pg_catalog.=) ?::integer"),
                         {pid})
                .isEmpty();
        }));
        // Statements on the broken session: the driver cannot free them on the server.
        for (int i = 0; i < 3; ++i) {
            try {
                db->connection().select(QStringLiteral("SELECT \"Name\" FROM \"Namen\" WHERE \"Nummer\" = ?"),
                                        {i});
                ADD_FAILURE() << "a statement ran on a broken connection";
            } catch (const platform::Error& e) {
                EXPECT_TRUE(
                    e.message().contains(QStringLiteral("Verbindung zum Schulserver ist abgebrochen")))
                    << e.message().toStdString();
            }
        }
    }
    const QString text = captured.text();
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

TEST(ServerTrust, AClassNameTheServerWouldCutMakesNoSchema) {
    testsupport::PostgresSchema base;
    const QString name =
        QStringLiteral("Klasse_4b_mit_einem_sehr_langen_Namen_der_Arbeitsgemeinschaft_BB"); // 64 bytes
    ASSERT_EQ(name.toUtf8().size(), 64);
    const QString uri = base.uri().replace(base.name(), name);
    try {
        ClassDatabase::open(uri, true);
        FAIL() << "a name of 64 bytes was accepted";
    } catch (const platform::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("höchstens 63 Bytes"))) << e.message().toStdString();
    }
    auto c = Connection::openPostgres(PostgresUri::parse(base.uri()));
    EXPECT_TRUE(
        c->select(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname OPERATOR(pg_catalog.=) "
                                 "?::pg_catalog.text"),
                  {name.left(63)})
            .isEmpty());
}
