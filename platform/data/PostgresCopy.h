#pragma once

// COPY through libpq on the connection's own session, for the 100,000-record exports and
// imports of a class on a PostgreSQL server: rows travel as one stream in COPY's text format
// instead of one statement or one result row per record.

#include <QByteArray>
#include <QString>

struct pg_conn;

namespace platform::data {

class Connection;

// The libpq connection under a PostgreSQL Connection; null for SQLite.
pg_conn* postgresHandleOf(const Connection& connection);

// Appends a value in COPY's text format: backslash, tab, line feed and carriage return escaped.
void appendCopyText(QByteArray& row, const char* utf8, qsizetype size);
// The value of a field of a COPY text row with its escapes resolved.
QByteArray copyTextValue(const char* field, qsizetype size);

// Runs `COPY (...) TO STDOUT` and gives its rows one after the other.
class PostgresCopyOut {
public:
    PostgresCopyOut(Connection& connection, const QString& sql);
    ~PostgresCopyOut();
    PostgresCopyOut(const PostgresCopyOut&) = delete;
    PostgresCopyOut& operator=(const PostgresCopyOut&) = delete;

    // The next row without its line end; false after the last. Valid until the next call.
    // Throws platform::Error with the server's reason.
    bool next(const char*& row, qsizetype& size);

private:
    Connection& m_connection;
    pg_conn* m_pg = nullptr;
    char* m_buffer = nullptr;
    bool m_done = false;
};

// Runs `COPY ... FROM STDIN` and sends rows to it. Without finish() the copy is abandoned and
// the server keeps none of its rows.
class PostgresCopyIn {
public:
    PostgresCopyIn(Connection& connection, const QString& sql);
    ~PostgresCopyIn();
    PostgresCopyIn(const PostgresCopyIn&) = delete;
    PostgresCopyIn& operator=(const PostgresCopyIn&) = delete;

    // Sends rows (each ending in a line feed); throws platform::Error when the server fails.
    void send(const QByteArray& rows);
    // Ends the copy; throws platform::Error with the server's reason when it refused a row.
    void finish();

private:
    Connection& m_connection;
    pg_conn* m_pg = nullptr;
    bool m_open = false;
};

} // namespace platform::data
