#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace platform::data {

// A class on a PostgreSQL server, named by a libpq connection URI with the class's schema:
// postgresql://user@host:5432/schule?schema=klasse_3a&sslmode=require
// Every other query parameter is a libpq connection keyword and goes to the server connection
// as it stands (sslmode, connect_timeout, passfile, ...); a password written into the URI is
// used for the connection but never shown or kept (text() leaves it out).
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
    // The connection options for Qt's PostgreSQL driver ("sslmode='require';connect_timeout='5'").
    QString driverOptions() const;
};

} // namespace platform::data
