/*
 * Gives the fast paths access to SQLite's C interface beneath a Qt connection. They fetch the raw
 * handle for a table and prepare statements on it, and a failed call ends in one function that
 * records the error and throws. The handle still belongs to Qt's driver, so it is not for callers
 * to close.
 */
#include "platform/data/SqliteHandle.h"

#include "platform/data/Connection.h"
#include "platform/data/Table.h"

#include "platform/core/Error.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>

namespace platform::data {

sqlite3* sqliteHandleOf(const Table& table) {
    const QSqlDatabase db = table.connection().database();
    if (!db.driver() || db.driverName() != QLatin1String("QSQLITE"))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    for (const auto& def : table.fieldDefs()) {
        const QString n = def.name.toLower();
        // A column of that name would hide the row id and with it the record order.
        if (n == QLatin1String("rowid") || n == QLatin1String("_rowid_") || n == QLatin1String("oid"))
            return nullptr;
    }
    // The variant holds the pointer itself, so its data is read as a pointer to sqlite3*.
    return *static_cast<sqlite3* const*>(handle.constData());
}

void failSqlite(sqlite3* db, const QString& message, Connection& connection, int rc) {
    // Read first: a later call on the same connection could replace SQLite's error text.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
    connection.addError(
        QSqlError(QStringLiteral("SQLite"), reason, QSqlError::StatementError, QString::number(rc)));
    throw Error(message + QStringLiteral(": ") + reason, QStringLiteral("SQLite-Fehler %1").arg(rc));
}

sqlite3_stmt* prepareSqlite(sqlite3* db, const QString& sql, Connection& connection) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(db, QStringLiteral("Die Tabelle kann nicht gelesen werden"), connection, rc);
    // The caller owns the statement and has to finalize it.
    return stmt;
}

} // namespace platform::data
