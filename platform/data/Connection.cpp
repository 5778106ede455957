#include "platform/data/Connection.h"

#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"
#include "platform/data/PostgresCopy.h"
#include "platform/data/PostgresDiagnostics.h"
#include "platform/data/PostgresUri.h"
#include "platform/data/Table.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <libpq-fe.h>

namespace platform::data {

namespace {

// The error list is a diagnostic aid; a long run of failures must not grow it without end.
constexpr int kMaxErrors = 100;

QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tavikdata-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// SQLite has no SQL states; give the standard class of the common result codes.
QString sqlStateFor(int sqliteCode) {
    switch (sqliteCode & 0xff) {
    case 19: // SQLITE_CONSTRAINT
        return QStringLiteral("23000");
    case 1: // SQLITE_ERROR: syntax, unknown table or column
        return QStringLiteral("42000");
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("40001");
    case 8:  // SQLITE_READONLY
    case 23: // SQLITE_AUTH
        return QStringLiteral("42501");
    default:
        return QStringLiteral("HY000");
    }
}

void bindAll(QSqlQuery& query, const QVariantList& params) {
    for (qsizetype i = 0; i < params.size(); ++i) {
        query.bindValue(int(i), params[i]);
    }
}

// The type of a PostgreSQL column in the spelling the platform's type codes are read from.
QString declaredPostgresType(const QString& udtName, const QVariant& length, const QVariant& precision,
                             const QVariant& scale) {
    const auto sized = [&](const char* name) {
        return length.isNull() ? QString::fromLatin1(name)
                               : QStringLiteral("%1(%2)").arg(QLatin1String(name), length.toString());
    };
    if (udtName == QLatin1String("varchar"))
        return sized("VARCHAR");
    if (udtName == QLatin1String("bpchar"))
        return sized("CHAR");
    if (udtName == QLatin1String("numeric")) {
        return precision.isNull()
                   ? QStringLiteral("NUMERIC")
                   : QStringLiteral("NUMERIC(%1,%2)").arg(precision.toString(), scale.toString());
    }
    static const QHash<QString, QString> names = {
        {"text", "TEXT"},   {"int2", "SMALLINT"},       {"int4", "INTEGER"},          {"int8", "BIGINT"},
        {"float4", "REAL"}, {"float8", "DOUBLE"},       {"bool", "BOOLEAN"},          {"date", "DATE"},
        {"time", "TIME"},   {"timestamp", "TIMESTAMP"}, {"timestamptz", "TIMESTAMP"}, {"bytea", "BLOB"},
        {"uuid", "UUID"},   {"money", "MONEY"},
    };
    return names.value(udtName, udtName.toUpper());
}

// What a failed connection attempt means for the user. libpq's texts are English unless the
// client's locale has its translations; both forms are recognised. No message names the password.
QString connectFailureMessage(const QString& reason, const PostgresUri& uri) {
    const QString server = uri.host.isEmpty() ? QStringLiteral("lokaler Server") : uri.host;
    const auto has = [&](const char* text) {
        return reason.contains(QString::fromUtf8(text), Qt::CaseInsensitive);
    };
    if (has("does not support SSL") || has("unterstützt kein SSL"))
        return QStringLiteral(
                   "Die Verbindung zum Schulserver %1 wäre nicht verschlüsselt: der Server bietet "
                   "keine Verschlüsselung (TLS) an. Das Passwort wurde nicht gesendet. Bitte die "
                   "Verwaltung des Schulservers bitten, TLS einzurichten; nur in einem sicheren Netz "
                   "erlaubt „sslmode=disable“ in der Adresse eine unverschlüsselte Verbindung.")
            .arg(server);
    if (has("root certificate") || has("Root-Zertifikat"))
        return QStringLiteral(
                   "Das Zertifikat der Schule für den Schulserver %1 fehlt oder kann nicht gelesen "
                   "werden. Bitte die Zertifikatsdatei der Schule angeben.")
            .arg(server);
    if (has("does not match host name") || has("stimmt nicht mit dem Hostnamen") ||
        has("certificate verify failed") || has("SSL error") || has("SSL-Fehler") || has("certificate") ||
        has("Zertifikat"))
        return QStringLiteral(
                   "Der Schulserver %1 kann nicht nachweisen, dass er der richtige Server ist: sein "
                   "Zertifikat passt nicht zu seinem Namen oder nicht zum Zertifikat der Schule. Das "
                   "Passwort wurde nicht gesendet.")
            .arg(server);
    if (has("channel binding") || has("Channel-Binding"))
        return QStringLiteral(
                   "Der Schulserver %1 bindet die Anmeldung nicht an die verschlüsselte Verbindung "
                   "(SCRAM mit Channel-Binding); ohne das Zertifikat der Schule lässt sich sonst nicht "
                   "ausschließen, dass jemand die Anmeldung weiterreicht. Bitte die Zertifikatsdatei "
                   "der Schule angeben.")
            .arg(server);
    if (has("too many") || has("zu viele Verbindungen") || has("connection slots are reserved") ||
        has("Verbindungen sind für"))
        return QStringLiteral("Der Schulserver %1 nimmt gerade keine weiteren Verbindungen an (zu viele "
                              "Verbindungen). Bitte später noch einmal versuchen oder die Verwaltung des "
                              "Schulservers fragen.")
            .arg(server);
    if (has("invalid connection option") || has("ungültige Verbindungsoption") ||
        has("invalid integer value") || has("ungültiger Zahlenwert") || (has("invalid ") && has(" value")) ||
        has("-Wert:"))
        return QStringLiteral(
                   "Die Adresse des Schulservers %1 enthält eine ungültige Angabe (etwa bei sslmode "
                   "oder connect_timeout) oder eine, die es nicht gibt.")
            .arg(server);
    if (has("password authentication failed") || has("Passwort-Authentifizierung") ||
        has("authentication failed"))
        return QStringLiteral(
                   "Die Anmeldung als „%1“ am Schulserver %2 ist fehlgeschlagen: Benutzername oder "
                   "Passwort stimmen nicht.")
            .arg(uri.user, server);
    if (has("no password supplied") || has("kein Passwort"))
        return QStringLiteral("Der Schulserver %1 verlangt ein Passwort für „%2“.").arg(server, uri.user);
    if (has("shutting down") || has("starting up") || has("Datenbanksystem"))
        return QStringLiteral(
                   "Der Schulserver %1 startet gerade oder wird heruntergefahren. Bitte später noch "
                   "einmal versuchen.")
            .arg(server);
    if (has("does not exist") || has("existiert nicht"))
        return QStringLiteral("Die Datenbank „%1“ oder der Benutzer „%2“ ist auf dem Schulserver %3 nicht "
                              "vorhanden.")
            .arg(uri.database, uri.user, server);
    if (has("permission denied") || has("keine Berechtigung") || has("not permitted"))
        return QStringLiteral("„%1“ darf sich nicht mit der Datenbank „%2“ auf dem Schulserver %3 verbinden.")
            .arg(uri.user, uri.database, server);
    return QStringLiteral("Der Schulserver %1 ist nicht erreichbar. Bitte Adresse, Port und Netzwerk prüfen.")
        .arg(server);
}

} // namespace

Connection::Connection(QSqlDatabase db, QString name, Backend backend)
    : m_db(std::move(db)), m_name(std::move(name)), m_backend(backend) {}

std::unique_ptr<Connection> Connection::openSqlite(const QString& path, bool create, bool readOnly) {
    const QFileInfo info(path);
    if (!create && !info.exists()) {
        throw Error(QStringLiteral("Die Datenbank '%1' wurde nicht gefunden").arg(path));
    }
    if (info.exists() && !info.isFile()) {
        throw Error(QStringLiteral("'%1' ist keine Datenbankdatei").arg(path),
                    QStringLiteral("kein reguläre Datei"));
    }
    const QString name = uniqueConnectionName();
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            // Opening is lazy in SQLite: reading the schema tells a database from any other file.
            QSqlQuery probe(db);
            if (probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                probe.finish();
                return std::unique_ptr<Connection>(new Connection(db, name, Backend::Sqlite));
            }
            failure = probe.lastError().databaseText();
            db.close();
        } else {
            failure = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    throw Error(QStringLiteral("Die Datenbank '%1' kann nicht geöffnet werden").arg(path), failure);
}

std::unique_ptr<Connection> Connection::openPostgres(const PostgresUri& uri, const QString& password) {
    routeDriverWarningsToLog();
    const QString name = uniqueConnectionName();
    QString failure;
    QString message;
    std::unique_ptr<Connection> connection;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(
                QStringLiteral("Für Schulserver fehlt der PostgreSQL-Treiber (Paket libqt6sql6-psql)."),
                QStringLiteral("QPSQL driver not available"));
        }
        db.setHostName(uri.host);
        if (uri.port > 0)
            db.setPort(uri.port);
        db.setDatabaseName(uri.database);
        db.setUserName(uri.user);
        const QString secret = password.isEmpty() ? uri.password : password;
        if (!secret.isEmpty())
            db.setPassword(secret);
        QString options = uri.driverOptions();
        if (uri.option(QStringLiteral("connect_timeout")).isEmpty())
            options += QLatin1String(options.isEmpty() ? "" : ";") + QStringLiteral("connect_timeout=10");
        db.setConnectOptions(options);
        if (db.open()) {
            db.setPassword(QString()); // not kept in memory longer than needed
            connection.reset(new Connection(db, name, Backend::Postgres));
        } else {
            failure = db.lastError().databaseText().trimmed();
            if (failure.isEmpty())
                failure = db.lastError().text();
            message = connectFailureMessage(failure, uri);
            db.setPassword(QString());
        }
    }
    if (connection) {
        routeNoticesToLog(postgresHandleOf(*connection));
        connection->m_schema = uri.schemaName();
        // The class's owner can create functions, operators and types in the class schema; they
        // must never stand in for the system's own. pg_catalog comes first, and every function,
        // operator and type the program names is qualified besides: a function of the class
        // schema with a better-fitting signature would win over pg_catalog's otherwise. The
        // schema is an identifier: quoted, never spliced as it came.
        connection->execute(
            QStringLiteral("SET search_path TO pg_catalog, %1").arg(quoteIdentifier(connection->m_schema)));
        return connection;
    }
    QSqlDatabase::removeDatabase(name);
    qCInfo(postgresLog, "connection to %ls failed: %ls", qUtf16Printable(uri.text()),
           qUtf16Printable(failure));
    throw Error(message, QStringLiteral("%1: %2").arg(uri.text(), failure));
}

Connection::~Connection() {
    // Tables hold statements of this connection: close them before the connection goes.
    const std::set<Table*> tables = m_tables;
    for (Table* table : tables) {
        table->releaseConnection();
    }
    if (m_transLevel > 0) {
        m_db.rollback(); // an unfinished transaction never half-commits
    }
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QString Connection::databaseName() const {
    return m_db.databaseName();
}

const ProviderError& Connection::addError(const QSqlError& error) {
    ProviderError entry;
    entry.number = error.nativeErrorCode().toInt();
    entry.description = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    if (m_backend == Backend::Postgres) {
        // The server's own SQL state and message (German when the server's lc_messages is).
        entry.source = QStringLiteral("PostgreSQL");
        entry.sqlState = error.nativeErrorCode();
        entry.description = entry.description.trimmed();
        static const QRegularExpression severity(QStringLiteral("^(ERROR|FEHLER|FATAL|PANIK|PANIC):\\s+"));
        entry.description.remove(severity);
        // Qt's driver appends the SQL state on a line of its own; the entry keeps it apart.
        const QString stateLine = QStringLiteral("(%1)").arg(entry.sqlState);
        if (!entry.sqlState.isEmpty() && entry.description.endsWith(stateLine))
            entry.description = entry.description.chopped(stateLine.size()).trimmed();
        if (entry.sqlState.isEmpty())
            entry.sqlState =
                connectionLost() ? QString::fromLatin1(kConnectionLostState) : QStringLiteral("HY000");
    } else {
        entry.source = QStringLiteral("SQLite");
        entry.sqlState = sqlStateFor(entry.number);
    }
    if (m_errors.size() >= kMaxErrors) {
        m_errors.removeFirst();
    }
    m_errors.append(entry);
    return m_errors.last();
}

void Connection::fail(const QSqlError& error, const QString& message, const QString& sql) {
    const ProviderError& entry = addError(error);
    const QString detail = entry.description + QStringLiteral(" [") + sql + ']';
    if (m_backend == Backend::Postgres) {
        qCInfo(postgresLog, "%ls (%ls): %ls", qUtf16Printable(message), qUtf16Printable(entry.sqlState),
               qUtf16Printable(detail));
        // A cause that is not the statement's own fault is named in German; the server's text
        // stays in the detail and the provider error list.
        const QString cause = postgresCause(entry.sqlState);
        if (!cause.isEmpty())
            throw Error(message + QStringLiteral(": ") + cause, detail);
    }
    throw Error(message, detail);
}

bool Connection::prepareOrRun(QSqlQuery& query, const QString& sql, const QVariantList& params) {
    // PostgreSQL prepares only SELECT, INSERT, UPDATE and DELETE; a statement without values
    // (CREATE, ALTER, SET) runs directly.
    if (m_backend == Backend::Postgres && params.isEmpty()) {
        return true;
    }
    return query.prepare(sql);
}

bool Connection::run(QSqlQuery& query, const QString& sql, const QVariantList& params) {
    if (m_backend == Backend::Postgres && params.isEmpty()) {
        return query.exec(sql);
    }
    bindAll(query, params);
    return query.exec();
}

void Connection::refuseWhenLost(const QString& message, const QString& sql) {
    if (m_backend != Backend::Postgres || (m_db.isOpen() && !connectionLost()))
        return;
    // The session is gone: nothing is sent (Qt's driver would only warn on the terminal).
    fail(QSqlError(QStringLiteral("PostgreSQL"), QStringLiteral("no connection to the server"),
                   QSqlError::ConnectionError, QString::fromLatin1(kConnectionLostState)),
         message, sql);
}

int Connection::execute(const QString& sql, const QVariantList& params) {
    refuseWhenLost(QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen"), sql);
    QSqlQuery query(m_db);
    if (!prepareOrRun(query, sql, params)) {
        fail(query.lastError(), QStringLiteral("Die Datenbankanweisung ist fehlerhaft"), sql);
    }
    if (!run(query, sql, params)) {
        fail(query.lastError(), QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen"), sql);
    }
    return query.numRowsAffected();
}

QList<QVariantList> Connection::select(const QString& sql, const QVariantList& params) {
    refuseWhenLost(QStringLiteral("Die Datenbankabfrage ist fehlgeschlagen"), sql);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!prepareOrRun(query, sql, params)) {
        fail(query.lastError(), QStringLiteral("Die Datenbankabfrage ist fehlerhaft"), sql);
    }
    if (!run(query, sql, params)) {
        fail(query.lastError(), QStringLiteral("Die Datenbankabfrage ist fehlgeschlagen"), sql);
    }
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        const int columns = query.record().count();
        for (int c = 0; c < columns; ++c) {
            row.append(query.value(c));
        }
        rows.append(row);
    }
    return rows;
}

int Connection::beginTrans() {
    refuseWhenLost(QStringLiteral("Die Transaktion kann nicht begonnen werden"), QStringLiteral("BEGIN"));
    if (m_transLevel == 0) {
        if (!m_db.transaction()) {
            fail(m_db.lastError(), QStringLiteral("Die Transaktion kann nicht begonnen werden"), "BEGIN");
        }
    } else {
        execute(QStringLiteral("SAVEPOINT tavik_%1").arg(m_transLevel));
    }
    return ++m_transLevel;
}

void Connection::commitTrans() {
    if (m_transLevel == 0) {
        throw Error(QStringLiteral("Es ist keine Transaktion aktiv"));
    }
    if (m_transLevel == 1) {
        if (!m_db.commit()) {
            fail(m_db.lastError(), QStringLiteral("Die Transaktion kann nicht abgeschlossen werden"),
                 "COMMIT");
        }
    } else {
        execute(QStringLiteral("RELEASE SAVEPOINT tavik_%1").arg(m_transLevel - 1));
    }
    --m_transLevel;
}

bool Connection::connectionLost() const {
    pg_conn* pg = postgresHandleOf(*this);
    return pg && PQstatus(pg) == CONNECTION_BAD;
}

void Connection::rollbackTrans() {
    if (m_transLevel == 0) {
        throw Error(QStringLiteral("Es ist keine Transaktion aktiv"));
    }
    const int level = m_transLevel--;
    if (connectionLost()) {
        m_transLevel = 0; // the server ended the transaction with the session
    } else if (level == 1) {
        if (!m_db.rollback()) {
            if (connectionLost()) {
                m_transLevel = 0;
            } else {
                fail(m_db.lastError(), QStringLiteral("Die Transaktion kann nicht zurückgesetzt werden"),
                     "ROLLBACK");
            }
        }
    } else {
        try {
            execute(QStringLiteral("ROLLBACK TO SAVEPOINT tavik_%1").arg(level - 1));
            execute(QStringLiteral("RELEASE SAVEPOINT tavik_%1").arg(level - 1));
        } catch (const Error&) {
            if (!connectionLost())
                throw;
            m_transLevel = 0;
        }
    }
    for (Table* table : m_tables) {
        table->refresh(); // records of the rolled-back work are gone
    }
}

QStringList Connection::tableNames() const {
    QStringList names;
    if (m_backend == Backend::Postgres && (!m_db.isOpen() || connectionLost()))
        return names; // nothing to ask on a session that is gone
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (m_backend == Backend::Postgres) {
        // The base tables of information_schema.tables (those the user owns or has a right on),
        // read from the catalogue itself: the view costs several milliseconds a question.
        // Every function and operator is pg_catalog's, named so: see openPostgres.
        query.prepare(QStringLiteral(
            "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid "
            "OPERATOR(pg_catalog.=) c.relnamespace WHERE n.nspname OPERATOR(pg_catalog.=) ?::pg_catalog.text "
            "AND (c.relkind OPERATOR(pg_catalog.=) 'r' OR c.relkind OPERATOR(pg_catalog.=) 'p') AND "
            "(pg_catalog.pg_has_role(c.relowner, 'USAGE') OR pg_catalog.has_table_privilege(c.oid, 'SELECT, "
            "INSERT, UPDATE, DELETE, TRUNCATE, REFERENCES, TRIGGER') OR "
            "pg_catalog.has_any_column_privilege(c.oid, 'SELECT, INSERT, UPDATE, REFERENCES')) "
            "ORDER BY c.relname"));
        query.bindValue(0, m_schema);
    } else {
        query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    }
    if (query.exec()) {
        while (query.next()) {
            names << query.value(0).toString();
        }
    }
    return names;
}

QString Connection::storedTableName(const QString& name) const {
    QString found;
    for (const QString& table : tableNames()) {
        if (table == name) {
            return table; // an exact match wins over one that differs only in case
        }
        if (found.isEmpty() && table.compare(name, Qt::CaseInsensitive) == 0) {
            found = table;
        }
    }
    return found;
}

namespace {

// The columns of information_schema.columns (those the user owns or has a right on) with their
// part in the primary key, read from the catalogue itself in one question: the view costs
// several milliseconds. A domain stands for its base type, as in the view.
QString postgresColumnsSql() {
    return QStringLiteral(
        "SELECT a.attname, COALESCE(bt.typname, t.typname), "
        "CASE WHEN t.typtype OPERATOR(pg_catalog.=) 'd' THEN t.typtypmod ELSE a.atttypmod END, "
        "a.attnotnull OR (t.typtype OPERATOR(pg_catalog.=) 'd' AND t.typnotnull), "
        "CASE WHEN a.attgenerated OPERATOR(pg_catalog.=) '' THEN "
        "pg_catalog.pg_get_expr(ad.adbin, "
        "ad.adrelid) END, "
        "a.attidentity OPERATOR(pg_catalog.=) 'a' OR a.attidentity OPERATOR(pg_catalog.=) 'd', "
        "COALESCE(a.attnum OPERATOR(pg_catalog.=) ANY (i.indkey), false) "
        "FROM pg_catalog.pg_attribute a "
        "JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) a.attrelid "
        "JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace "
        "JOIN pg_catalog.pg_type t ON t.oid OPERATOR(pg_catalog.=) a.atttypid "
        "LEFT JOIN pg_catalog.pg_type bt ON t.typtype OPERATOR(pg_catalog.=) 'd' AND bt.oid "
        "OPERATOR(pg_catalog.=) t.typbasetype "
        "LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid OPERATOR(pg_catalog.=) a.attrelid AND "
        "ad.adnum OPERATOR(pg_catalog.=) a.attnum "
        "LEFT JOIN pg_catalog.pg_index i ON i.indrelid OPERATOR(pg_catalog.=) c.oid AND "
        "i.indisprimary "
        "WHERE n.nspname OPERATOR(pg_catalog.=) ?::pg_catalog.text AND c.relname "
        "OPERATOR(pg_catalog.=) ?::pg_catalog.text AND a.attnum OPERATOR(pg_catalog.>) 0 AND "
        "NOT "
        "a.attisdropped AND (c.relkind OPERATOR(pg_catalog.=) 'r' OR c.relkind "
        "OPERATOR(pg_catalog.=) "
        "'v' OR c.relkind OPERATOR(pg_catalog.=) 'f' OR c.relkind OPERATOR(pg_catalog.=) 'p') "
        "AND "
        "(pg_catalog.pg_has_role(c.relowner, 'USAGE') OR pg_catalog.has_column_privilege(c.oid, "
        "a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
        "ORDER BY a.attnum");
}

// A column of postgresColumnsSql's answer.
ColumnInfo postgresColumnInfo(const QVariantList& c) {
    ColumnInfo info;
    info.name = c.value(0).toString();
    const QString udtName = c.value(1).toString();
    // The type modifier holds the length of a character type and the precision and scale of a
    // numeric one, each 4 more than declared; -1 when none was declared.
    const int typmod = c.value(2).toInt();
    QVariant length;
    QVariant precision;
    QVariant scale;
    if (typmod >= 4 && (udtName == QLatin1String("varchar") || udtName == QLatin1String("bpchar")))
        length = typmod - 4;
    if (typmod >= 4 && udtName == QLatin1String("numeric")) {
        precision = ((typmod - 4) >> 16) & 0xFFFF;
        scale = (typmod - 4) & 0xFFFF;
    }
    info.declaredType = declaredPostgresType(udtName, length, precision, scale);
    info.primaryKey = c.value(6).toBool();
    info.notNull = c.value(3).toBool();
    const bool identity = c.value(5).toBool();
    info.autoIncrement = identity || c.value(4).toString().startsWith(QLatin1String("nextval("));
    info.hasDefault = identity || !c.value(4).isNull();
    return info;
}

// The columns of pragma_table_info's answer; `autoIncrement`: the table is declared with
// AUTOINCREMENT.
QList<ColumnInfo> sqliteColumnInfos(const QList<QVariantList>& rows, bool autoIncrement) {
    int keyColumns = 0;
    for (const QVariantList& c : rows)
        keyColumns += c.value(2).toInt() > 0 ? 1 : 0;
    QList<ColumnInfo> result;
    for (const QVariantList& c : rows) {
        ColumnInfo info;
        info.name = c.value(0).toString();
        info.declaredType = c.value(1).toString();
        info.primaryKey = c.value(2).toInt() > 0;
        info.notNull = c.value(3).toInt() != 0;
        info.hasDefault = !c.value(4).isNull();
        // Only a sole INTEGER PRIMARY KEY stands for the row id that AUTOINCREMENT counts.
        info.autoIncrement =
            autoIncrement && keyColumns == 1 && info.primaryKey &&
            info.declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        result.append(info);
    }
    return result;
}

} // namespace

QList<ColumnInfo> Connection::columns(const QString& table) const {
    auto* self = const_cast<Connection*>(this);
    if (m_backend == Backend::Postgres) {
        QList<ColumnInfo> result;
        for (const QVariantList& c : self->select(postgresColumnsSql(), {m_schema, table}))
            result.append(postgresColumnInfo(c));
        return result;
    }
    const QList<QVariantList> master = self->select(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"),
        {table});
    const bool autoIncrement =
        !master.isEmpty() &&
        master[0].value(0).toString().contains(QRegularExpression(QStringLiteral("\\bAUTOINCREMENT\\b"),
                                                                  QRegularExpression::CaseInsensitiveOption));
    return sqliteColumnInfos(
        self->select(
            QStringLiteral("SELECT name, type, pk, \"notnull\", dflt_value FROM pragma_table_info(?)"),
            {table}),
        autoIncrement);
}

QStringList Connection::columnNames(const QString& table) const {
    QStringList names;
    for (const ColumnInfo& c : columns(table))
        names << c.name;
    return names;
}

qint64 Connection::insert(const QString& sql, const QVariantList& params, const QString& keyColumn) {
    if (m_backend == Backend::Postgres) {
        const QList<QVariantList> rows =
            select(sql + QStringLiteral(" RETURNING ") + quoteIdentifier(keyColumn), params);
        return rows.value(0).value(0).toLongLong();
    }
    execute(sql, params);
    return select(QStringLiteral("SELECT last_insert_rowid()")).value(0).value(0).toLongLong();
}

QString Connection::columnType(FieldType type, int size) const {
    const bool postgres = m_backend == Backend::Postgres;
    switch (type) {
    case FieldType::AutoInc:
        return postgres ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                        : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar:
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("VARCHAR");
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::FmtMemo:
        return QStringLiteral("TEXT"); // a declared MEMO would get numeric affinity in SQLite
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::LargeInt:
        return QStringLiteral("BIGINT");
    case FieldType::Float:
        return postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        return QStringLiteral("TIMESTAMP");
    case FieldType::Blob:
        return postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    default:
        return QStringLiteral("INTEGER");
    }
}

QVariant Connection::storageValue(FieldType type, const QVariant& value) const {
    QVariant stored = toStorage(type, value);
    // PostgreSQL's Boolean type takes no integers; a text is left to the server to read.
    if (m_backend == Backend::Postgres && type == FieldType::Boolean && !stored.isNull() &&
        stored.typeId() != QMetaType::QString)
        return QVariant(stored.toDouble() != 0);
    return stored;
}

bool Connection::tableExists(const QString& name) const {
    for (const QString& table : tableNames()) {
        if (table.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString Connection::quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

QString Connection::equals() const {
    return m_backend == Backend::Postgres ? QStringLiteral("OPERATOR(pg_catalog.=)") : QStringLiteral("=");
}

QString Connection::systemFunction(const QString& name) const {
    return m_backend == Backend::Postgres ? QStringLiteral("pg_catalog.") + name : name;
}

QString Connection::sameValue(const QString& column) const {
    return QStringLiteral("(%1 %2 ? OR (%1 IS NULL AND %3 IS NULL))")
        .arg(column, equals(),
             m_backend == Backend::Postgres ? QStringLiteral("CAST(? AS pg_catalog.text)")
                                            : QStringLiteral("?"));
}

QString Connection::qualifiedName(const QString& table) const {
    if (m_backend == Backend::Postgres)
        return quoteIdentifier(m_schema) + '.' + quoteIdentifier(table);
    return quoteIdentifier(table);
}

} // namespace platform::data
