#include "platform/data/PostgresCopy.h"

#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresDiagnostics.h"

#include <QSqlDriver>
#include <QSqlError>
#include <libpq-fe.h>

namespace platform::data {

namespace {

QString serverReason(pg_conn* pg) {
    return QString::fromUtf8(PQerrorMessage(pg)).trimmed();
}

// Records the server's reason in the provider error list and throws it with a German message.
// A server that went away is said so; libpq's reason is then for the developer only.
[[noreturn]] void fail(Connection& connection, const QString& message, const QString& reason,
                       const QString& givenState = QStringLiteral("HY000")) {
    const bool lost = connection.connectionLost();
    const QString state = lost ? QString::fromLatin1(kConnectionLostState) : givenState;
    connection.addError(QSqlError(QStringLiteral("PostgreSQL"), reason, QSqlError::StatementError, state));
    qCInfo(postgresLog, "%ls (%ls): %ls", qUtf16Printable(message), qUtf16Printable(state),
           qUtf16Printable(reason));
    const QString cause = postgresCause(state);
    if (!cause.isEmpty())
        throw Error(message + QStringLiteral(": ") + cause, QStringLiteral("PostgreSQL COPY: ") + reason);
    throw Error(message + QStringLiteral(": ") + reason, QStringLiteral("PostgreSQL COPY"));
}

// Reads and drops what results are left; a lost connection has none to come.
void dropResults(pg_conn* pg) {
    while (PGresult* result = PQgetResult(pg)) {
        PQclear(result);
        if (PQstatus(pg) == CONNECTION_BAD)
            break;
    }
}

// Collects the results after a copy; throws the first error among them.
void finishResults(Connection& connection, pg_conn* pg, const QString& message) {
    QString reason;
    QString state;
    while (PGresult* result = PQgetResult(pg)) {
        const ExecStatusType status = PQresultStatus(result);
        if (reason.isEmpty() && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            reason = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
            state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            if (reason.isEmpty())
                reason = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
        if (PQstatus(pg) == CONNECTION_BAD)
            break;
    }
    if (reason.isEmpty() && PQstatus(pg) == CONNECTION_BAD)
        reason = serverReason(pg);
    if (!reason.isEmpty())
        fail(connection, message, reason, state.isEmpty() ? QStringLiteral("HY000") : state);
}

pg_conn* startCopy(Connection& connection, const QString& sql, ExecStatusType expected,
                   const QString& message) {
    pg_conn* pg = postgresHandleOf(connection);
    if (!pg)
        throw Error(QStringLiteral("Die Tabelle liegt nicht auf einem PostgreSQL-Server."));
    PGresult* result = PQexec(pg, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != expected) {
        const QString reason = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        const QString state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        PQclear(result);
        finishResults(connection, pg, message);
        fail(connection, message, reason.isEmpty() ? serverReason(pg) : reason,
             state.isEmpty() ? QStringLiteral("HY000") : state);
    }
    PQclear(result);
    return pg;
}

} // namespace

pg_conn* postgresHandleOf(const Connection& connection) {
    if (connection.backend() != Backend::Postgres)
        return nullptr;
    const QVariant handle = connection.database().driver()->handle();
    // Qt spells the type as libpq declares it (PGconn is a typedef of struct pg_conn).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<pg_conn* const*>(handle.data());
}

void appendCopyText(QByteArray& row, const char* utf8, qsizetype size) {
    const char* begin = utf8;
    const char* end = utf8 + size;
    for (const char* p = utf8; p != end; ++p) {
        const char c = *p;
        char escaped = 0;
        switch (c) {
        case '\\':
            escaped = '\\';
            break;
        case '\t':
            escaped = 't';
            break;
        case '\n':
            escaped = 'n';
            break;
        case '\r':
            escaped = 'r';
            break;
        default:
            continue;
        }
        row.append(begin, p - begin);
        row.append('\\');
        row.append(escaped);
        begin = p + 1;
    }
    row.append(begin, end - begin);
}

QByteArray copyTextValue(const char* field, qsizetype size) {
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const char c = field[i];
        if (c != '\\' || i + 1 == size) {
            out.append(c);
            continue;
        }
        const char e = field[++i];
        switch (e) {
        case 't':
            out.append('\t');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'v':
            out.append('\v');
            break;
        default:
            out.append(e); // the server writes nothing else escaped than these and the backslash
        }
    }
    return out;
}

PostgresCopyOut::PostgresCopyOut(Connection& connection, const QString& sql)
    : m_connection(connection), m_pg(startCopy(connection, sql, PGRES_COPY_OUT,
                                               QStringLiteral("Die Tabelle kann nicht gelesen werden"))) {}

PostgresCopyOut::~PostgresCopyOut() {
    if (m_buffer)
        PQfreemem(m_buffer);
    if (!m_done) {
        // An abandoned copy is read to its end, so the session takes statements again.
        char* rest = nullptr;
        while (PQgetCopyData(m_pg, &rest, 0) > 0)
            PQfreemem(rest);
        dropResults(m_pg);
    }
}

bool PostgresCopyOut::next(const char*& row, qsizetype& size) {
    if (m_buffer) {
        PQfreemem(m_buffer);
        m_buffer = nullptr;
    }
    if (m_done)
        return false;
    const int n = PQgetCopyData(m_pg, &m_buffer, 0);
    if (n > 0) {
        row = m_buffer;
        size = n > 0 && m_buffer[n - 1] == '\n' ? n - 1 : n;
        return true;
    }
    m_done = true;
    if (n == -2)
        fail(m_connection, QStringLiteral("Die Tabelle kann nicht gelesen werden"), serverReason(m_pg));
    finishResults(m_connection, m_pg, QStringLiteral("Die Tabelle kann nicht gelesen werden"));
    return false;
}

PostgresCopyIn::PostgresCopyIn(Connection& connection, const QString& sql)
    : m_connection(connection),
      m_pg(startCopy(connection, sql, PGRES_COPY_IN,
                     QStringLiteral("Die Datensätze können nicht gespeichert werden"))),
      m_open(true) {}

PostgresCopyIn::~PostgresCopyIn() {
    if (m_open) {
        PQputCopyEnd(m_pg, "abgebrochen");
        dropResults(m_pg);
    }
}

void PostgresCopyIn::send(const QByteArray& rows) {
    if (rows.isEmpty())
        return;
    if (PQputCopyData(m_pg, rows.constData(), int(rows.size())) != 1) {
        const QString reason = serverReason(m_pg);
        m_open = false;
        PQputCopyEnd(m_pg, "abgebrochen");
        finishResults(m_connection, m_pg, QStringLiteral("Die Datensätze können nicht gespeichert werden"));
        fail(m_connection, QStringLiteral("Die Datensätze können nicht gespeichert werden"), reason);
    }
}

void PostgresCopyIn::finish() {
    m_open = false;
    if (PQputCopyEnd(m_pg, nullptr) != 1)
        fail(m_connection, QStringLiteral("Die Datensätze können nicht gespeichert werden"),
             serverReason(m_pg));
    finishResults(m_connection, m_pg, QStringLiteral("Die Datensätze können nicht gespeichert werden"));
}

} // namespace platform::data
