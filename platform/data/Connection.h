#pragma once

#include "platform/data/FieldType.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <set>

class QSqlError;
class QSqlQuery;

namespace platform::data {

class Table;
struct PostgresUri;

// The database systems a Connection works on.
enum class Backend { Sqlite, Postgres };

// One column of a table as the database declares it.
struct ColumnInfo {
    QString name;
    QString declaredType; // in SQLite's spelling ("VARCHAR(40)", "INTEGER", "DOUBLE", "BOOLEAN")
    bool primaryKey = false;
    bool notNull = false;
    bool hasDefault = false;
    bool autoIncrement = false; // the store gives the value (AUTOINCREMENT, identity, serial)
};

// One entry of a connection's provider error list.
struct ProviderError {
    int number = 0;
    QString source;
    QString description;
    QString sqlState;
};

// A database connection with its provider error list. Each Connection has a QSqlDatabase of
// its own under a unique name (Qt's connection registry is process-wide, a shared name would
// close someone else's connection). SQL text is fixed by the caller; everything that comes from a
// file or a user goes in as a bound value or through quoteIdentifier().
class Connection {
public:
    // Opens an SQLite database file; with create the file is made when it is missing.
    // Throws platform::Error when the file is missing (without create) or not a database.
    // With readOnly nothing can be written (for a write-protected file or folder).
    static std::unique_ptr<Connection> openSqlite(const QString& path, bool create, bool readOnly = false);
    // Connects to a PostgreSQL server and sets the search path to the URI's schema. Without a
    // password libpq finds one as every PostgreSQL client does (.pgpass, PGPASSFILE). Throws
    // platform::Error with a German message (wrong password, server not reachable, ...); no
    // message names the password.
    static std::unique_ptr<Connection> openPostgres(const PostgresUri& uri, const QString& password = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString connectionName() const { return m_name; }
    QString databaseName() const;
    Backend backend() const { return m_backend; }
    // The schema whose tables this connection sees (PostgreSQL); empty for SQLite.
    QString schema() const { return m_schema; }
    QSqlDatabase database() const { return m_db; }

    // Runs one statement with bound values (positional "?" placeholders); returns the number
    // of rows changed. A failure is added to errors() and thrown as platform::Error.
    int execute(const QString& sql, const QVariantList& params = {});
    // Runs a query and returns its rows.
    QList<QVariantList> select(const QString& sql, const QVariantList& params = {});

    // Transactions; nested calls use save points. beginTrans returns the nesting level. A
    // rollback after the connection was lost ends every level without a statement (the server
    // has discarded the transaction with the session).
    int beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_transLevel > 0; }
    // True when the server went away (it ended the session, the network failed): a PostgreSQL
    // server then has rolled back the open transaction, and nothing more can be sent.
    bool connectionLost() const;
    int transactionLevel() const { return m_transLevel; }

    QStringList tableNames() const;              // user tables, sorted as the database lists them
    bool tableExists(const QString& name) const; // without regard to case
    // The table's name as the database spells it (found without regard to case); empty when
    // there is no such table.
    QString storedTableName(const QString& name) const;
    // The columns of a table in table order; empty when there is no such table.
    QList<ColumnInfo> columns(const QString& table) const;
    QStringList columnNames(const QString& table) const;

    // Runs an INSERT and returns the value the store gave to keyColumn (an auto-increment key).
    qint64 insert(const QString& sql, const QVariantList& params, const QString& keyColumn);
    // The column type to declare for a field type in CREATE/ALTER TABLE ("VARCHAR(40)", the
    // auto-increment key "INTEGER PRIMARY KEY AUTOINCREMENT" or PostgreSQL's identity column).
    QString columnType(FieldType type, int size = 0) const;
    // A field value in the form this database stores it (see toStorage; Boolean as true/false
    // where the database has a Boolean type).
    QVariant storageValue(FieldType type, const QVariant& value) const;

    // The provider error list, oldest first; failed statements add to it.
    const QList<ProviderError>& errors() const { return m_errors; }
    void clearErrors() { m_errors.clear(); }
    // Adds the error of a failed statement to the list and returns it.
    const ProviderError& addError(const QSqlError& error);

    // A name as an SQL identifier: in double quotes, embedded quotes doubled.
    static QString quoteIdentifier(const QString& name);
    // A table's name for a statement that makes a table: with the class schema on PostgreSQL,
    // where pg_catalog is the first schema of the search path (and so the one unqualified
    // names would be made in), quoted alone on SQLite.
    QString qualifiedName(const QString& table) const;
    // The system's equality for SQL shared by both databases: OPERATOR(pg_catalog.=) on
    // PostgreSQL, where a plain "=" between a text column and a value could pick an operator
    // that the class schema defines (pg_catalog has none for varchar = varchar), "=" on SQLite.
    QString equals() const;
    // A system function (count, ...) named for this database: from pg_catalog on PostgreSQL.
    QString systemFunction(const QString& name) const;
    // "column holds the value, both empty (NULL) included" for a value bound twice, with the
    // system's equality (IS NOT DISTINCT FROM cannot be told which operator to use).
    QString sameValue(const QString& column) const;

private:
    friend class Table;
    Connection(QSqlDatabase db, QString name, Backend backend);
    void attach(Table* table) { m_tables.insert(table); }
    void detach(Table* table) { m_tables.erase(table); }
    bool prepareOrRun(QSqlQuery& query, const QString& sql, const QVariantList& params);
    bool run(QSqlQuery& query, const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(const QSqlError& error, const QString& message, const QString& sql);
    // Throws the German message of a lost connection when the server session is gone.
    void refuseWhenLost(const QString& message, const QString& sql);

    QSqlDatabase m_db;
    QString m_name;
    Backend m_backend = Backend::Sqlite;
    QString m_schema;
    QList<ProviderError> m_errors;
    int m_transLevel = 0;
    std::set<Table*> m_tables; // open tables, closed when the connection goes
};

} // namespace platform::data
