#pragma once

struct sqlite3;

namespace platform::data {

class Table;

// The SQLite connection behind a table, for the fast paths that read or append 100,000 records
// straight through SQLite's own interface; null when the table is reached through another driver
// or a column hides SQLite's row id (the record order would then be unknown).
sqlite3* sqliteHandleOf(const Table& table);

} // namespace platform::data
