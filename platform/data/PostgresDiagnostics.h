#pragma once

#include <QLoggingCategory>
#include <QString>

struct pg_conn;

namespace platform::data {

// The log of the server connections ("tavik.data.postgres", off unless QT_LOGGING_RULES turns
// it on): the server's own texts, notices and driver warnings go here, never to the user's
// terminal.
Q_DECLARE_LOGGING_CATEGORY(postgresLog)

// The SQL state of a connection that went away while a statement ran (connection_failure).
inline constexpr const char* kConnectionLostState = "08006";

// What a failed statement means for the user, in German, for the causes that are not a fault of
// the statement itself: the connection broke, a lock held by someone else, the server is full,
// refuses more connections, is shutting down, or the user lacks the right. Empty for any other
// state.
QString postgresCause(const QString& sqlState);

// Sends the server's notices (HINWEIS, WARNUNG) of this connection to the log instead of
// libpq's default of standard error.
void routeNoticesToLog(pg_conn* connection);

// Sends the warnings Qt's PostgreSQL driver prints about statements it cannot free on a
// connection that has gone away to the log; every other message passes on unchanged.
void routeDriverWarningsToLog();

} // namespace platform::data
