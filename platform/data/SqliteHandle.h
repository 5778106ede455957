#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::data {

class Connection;
class Table;

// The SQLite connection behind a table, for the fast paths that read or append 100,000 records
// straight through SQLite's own interface; null when the table is reached through another driver
// or a column hides SQLite's row id (the record order would then be unknown).
sqlite3* sqliteHandleOf(const Table& table);

// A failure of SQLite's own interface: noted in the connection's provider error list as the
// dataset path notes it, and thrown with `message` and SQLite's reason.
[[noreturn]] void failSqlite(sqlite3* db, const QString& message, Connection& connection, int rc);

// A prepared statement of the fast paths; failing is "Die Tabelle kann nicht gelesen werden".
sqlite3_stmt* prepareSqlite(sqlite3* db, const QString& sql, Connection& connection);

} // namespace platform::data
