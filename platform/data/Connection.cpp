#include "platform/data/Connection.h"

#include "platform/core/Error.h"
#include "platform/data/Table.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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

} // namespace

Connection::Connection(QSqlDatabase db, QString name) : m_db(std::move(db)), m_name(std::move(name)) {}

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
                return std::unique_ptr<Connection>(new Connection(db, name));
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
    entry.source = QStringLiteral("SQLite");
    entry.description = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    entry.sqlState = sqlStateFor(entry.number);
    if (m_errors.size() >= kMaxErrors) {
        m_errors.removeFirst();
    }
    m_errors.append(entry);
    return m_errors.last();
}

void Connection::fail(const QSqlError& error, const QString& message, const QString& sql) {
    const ProviderError& entry = addError(error);
    throw Error(message, entry.description + QStringLiteral(" [") + sql + ']');
}

int Connection::execute(const QString& sql, const QVariantList& params) {
    QSqlQuery query(m_db);
    if (!query.prepare(sql)) {
        fail(query.lastError(), QStringLiteral("Die Datenbankanweisung ist fehlerhaft"), sql);
    }
    bindAll(query, params);
    if (!query.exec()) {
        fail(query.lastError(), QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen"), sql);
    }
    return query.numRowsAffected();
}

QList<QVariantList> Connection::select(const QString& sql, const QVariantList& params) {
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(query.lastError(), QStringLiteral("Die Datenbankabfrage ist fehlerhaft"), sql);
    }
    bindAll(query, params);
    if (!query.exec()) {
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

void Connection::rollbackTrans() {
    if (m_transLevel == 0) {
        throw Error(QStringLiteral("Es ist keine Transaktion aktiv"));
    }
    const int level = m_transLevel--;
    if (level == 1) {
        if (!m_db.rollback()) {
            fail(m_db.lastError(), QStringLiteral("Die Transaktion kann nicht zurückgesetzt werden"),
                 "ROLLBACK");
        }
    } else {
        execute(QStringLiteral("ROLLBACK TO SAVEPOINT tavik_%1").arg(level - 1));
        execute(QStringLiteral("RELEASE SAVEPOINT tavik_%1").arg(level - 1));
    }
    for (Table* table : m_tables) {
        table->refresh(); // records of the rolled-back work are gone
    }
}

QStringList Connection::tableNames() const {
    QStringList names;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
            "ESCAPE '\\' ORDER BY name"))) {
        while (query.next()) {
            names << query.value(0).toString();
        }
    }
    return names;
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

} // namespace platform::data
