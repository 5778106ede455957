#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace platform::data {

// A class on a PostgreSQL server, named by a libpq connection URI with the class's schema:
// postgresql://user@host:5432/schule?schema=klasse_3a&sslmode=require
// Every other query parameter is a libpq connection keyword and goes to the server connection
// as it stands (sslmode, connect_timeout, passfile, ...); a password written into the URI is
// used for the connection but never shown or kept (text() leaves it out, and no message of
// parse() repeats it).
//
// A server that is not on this machine is reached encrypted unless the URI says otherwise:
// with a root certificate (sslrootcert, PGSSLROOTCERT or ~/.postgresql/root.crt) the server
// must prove its name (sslmode=verify-full), else the connection is encrypted and a SCRAM login
// is bound to it (sslmode=require, channel_binding=require) so that nobody on the way can relay
// it. Only an explicit sslmode (sslmode=disable) in the URI lets the password go in the clear.
struct PostgresUri {
    QString host;     // empty: libpq's default (the local socket)
    int port = 0;     // 0: libpq's default
    QString database; // empty: libpq's default (the user name)
    QString user;     // empty: libpq's default
    QString password; // only from the URI itself; never part of text()
    QString schema;   // the class schema; empty means "public"
    QList<QPair<QString, QString>> options;

    // True for "postgresql://..." and "postgres://..."; everything else is a file path.
    static bool isUri(const QString& text);
    // Reads a URI; throws platform::Error with a German message for a malformed one.
    static PostgresUri parse(const QString& text);

    // The URI without its password, for titles, messages and the list of recent classes.
    QString text() const;
    // The schema the class lives in ("public" when the URI names none).
    QString schemaName() const { return schema.isEmpty() ? QStringLiteral("public") : schema; }
    // The connection options for Qt's PostgreSQL driver ("sslmode='require';connect_timeout='5'"),
    // with the encryption this server gets by default.
    QString driverOptions() const;
    // True when the URI names this machine as it is written: no host or a socket folder,
    // "localhost", or a loopback address. A name is never resolved to decide it.
    bool isLocal() const;
    // The value of a connection option as written in the URI; empty when it is not given.
    QString option(const QString& key) const;
    // The options the connection uses: those of the URI and the encryption defaults above.
    QList<QPair<QString, QString>> connectionOptions() const;

    // The longest schema name the server keeps without cutting it (NAMEDATALEN - 1 bytes).
    static constexpr int kMaxNameBytes = 63;
};

} // namespace platform::data
