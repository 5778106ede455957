#include "platform/data/PostgresUri.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <libpq-fe.h>

namespace platform::data {

namespace {

// libpq keywords that the URI's host, port, database and user stand for, or that would name a
// second target; the password is taken from the URI's user part only.
bool isReservedKeyword(const QString& key) {
    static const QStringList reserved{
        QStringLiteral("host"),    QStringLiteral("hostaddr"), QStringLiteral("port"),
        QStringLiteral("dbname"),  QStringLiteral("user"),     QStringLiteral("password"),
        QStringLiteral("service"), QStringLiteral("options"),  QStringLiteral("replication")};
    return reserved.contains(key);
}

// A value in libpq's key='value' form: backslashes and quotes escaped.
QString quoteOption(const QString& value) {
    QString v = value;
    v.replace('\\', QStringLiteral("\\\\"));
    v.replace('\'', QStringLiteral("\\'"));
    return '\'' + v + '\'';
}

// Options that hold a secret: never kept in an address, never repeated in a message.
bool isSecretKeyword(const QString& key) {
    const QString k = key.toLower();
    return k == QLatin1String("password") || k == QLatin1String("sslpassword");
}

// The connection keywords this libpq knows.
const QSet<QString>& libpqKeywords() {
    static const QSet<QString> keywords = [] {
        QSet<QString> found;
        if (PQconninfoOption* options = PQconndefaults()) {
            for (PQconninfoOption* o = options; o->keyword; ++o)
                found.insert(QString::fromLatin1(o->keyword));
            PQconninfoFree(options);
        }
        return found;
    }();
    return keywords;
}

// The values libpq takes for an option with a fixed set of them; empty for any other option.
QStringList allowedValues(const QString& key) {
    if (key == QLatin1String("sslmode"))
        return {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    if (key == QLatin1String("channel_binding") || key == QLatin1String("gssencmode"))
        return {"disable", "prefer", "require"};
    if (key == QLatin1String("target_session_attrs"))
        return {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"};
    return {};
}

bool isIntegerOption(const QString& key) {
    static const QStringList integers{
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "sslcompression",  "sslsni"};
    return integers.contains(key);
}

// The address as it may be shown: without the password of the user part or of a query item.
QString shownAddress(const QUrl& url) {
    if (!url.isValid())
        return QStringLiteral("postgresql://…");
    QUrl safe(url);
    safe.setPassword(QString());
    QUrlQuery query(safe);
    bool changed = false;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (isSecretKeyword(key)) {
            query.removeAllQueryItems(key);
            changed = true;
        }
    }
    if (changed)
        safe.setQuery(query);
    return safe.toString(QUrl::RemovePassword);
}

[[noreturn]] void malformed(const QString& text, const QString& why) {
    throw Error(QStringLiteral("„%1“ ist keine gültige Adresse eines Schulservers (%2).").arg(text, why),
                QStringLiteral("PostgreSQL URI: %1").arg(why));
}

// A loopback address or "localhost" as written; names are never looked up.
bool isLocalHostName(const QString& host) {
    if (host.isEmpty() || host.startsWith('/') || host.startsWith('@'))
        return true; // libpq's default socket, a socket folder, an abstract socket
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Loopback addresses as written: 127.0.0.0/8, ::1 in its spellings, ::ffff:127.x.y.z.
    static const QRegularExpression loopback(
        QStringLiteral("^(?:(?:::ffff:)?127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}|(?:0{0,4}:){2,7}0{0,3}1)$"),
        QRegularExpression::CaseInsensitiveOption);
    return loopback.match(host).hasMatch();
}

// Whether libpq will find a root certificate to check the server's certificate against.
bool rootCertificateConfigured(const QString& fromUri) {
    if (!fromUri.isEmpty() || !qEnvironmentVariableIsEmpty("PGSSLROOTCERT"))
        return true;
#ifdef Q_OS_WIN
    const QString file = qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/root.crt");
#else
    const QString file = QDir::homePath() + QStringLiteral("/.postgresql/root.crt");
#endif
    return QFileInfo(file).isFile();
}

} // namespace

bool PostgresUri::isUri(const QString& text) {
    return text.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

PostgresUri PostgresUri::parse(const QString& text) {
    if (!isUri(text)) {
        malformed(text, QStringLiteral("sie beginnt nicht mit postgresql://"));
    }
    const QUrl url(text, QUrl::StrictMode);
    // Shown without a password in every message.
    const QString shown = shownAddress(url);
    if (!url.isValid()) {
        malformed(shown, QStringLiteral("fehlerhafte Schreibweise"));
    }
    PostgresUri uri;
    uri.host = url.host(QUrl::FullyDecoded);
    uri.port = url.port(0);
    uri.user = url.userName(QUrl::FullyDecoded);
    uri.password = url.password(QUrl::FullyDecoded);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith('/')) {
        path.remove(0, 1);
    }
    if (path.contains('/')) {
        malformed(shown, QStringLiteral("der Datenbankname enthält „/“"));
    }
    uri.database = path;
    static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
    bool schemaGiven = false;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (value.contains(QChar(0)) && key == QLatin1String("schema")) {
            malformed(shown, QStringLiteral("der Klassenname enthält ein Nullzeichen"));
        } else if (value.contains(QChar(0))) {
            malformed(shown, QStringLiteral("die Angabe „%1“ enthält ein Nullzeichen").arg(key));
        } else if (key == QLatin1String("schema")) {
            if (schemaGiven)
                malformed(shown, QStringLiteral("die Klasse ist mehrfach angegeben (schema=)"));
            schemaGiven = true;
            uri.schema = value;
        } else if (key == QLatin1String("host") && uri.host.isEmpty()) {
            uri.host = value; // a socket folder: postgresql:///schule?host=/run/postgresql
        } else if (key == QLatin1String("port") && uri.port == 0) {
            bool ok = false;
            uri.port = value.toInt(&ok);
            if (!ok || uri.port <= 0 || uri.port > 65535) {
                malformed(shown, QStringLiteral("ungültiger Port"));
            }
        } else if (isSecretKeyword(key)) {
            malformed(shown, QStringLiteral("ein Passwort gehört nicht in die Adresse; es steht in der Datei "
                                            "~/.pgpass oder der Datei, die PGPASSFILE nennt"));
        } else if (!keyword.match(key).hasMatch() || isReservedKeyword(key) ||
                   (!libpqKeywords().isEmpty() && !libpqKeywords().contains(key))) {
            malformed(shown, QStringLiteral("unbekannte Angabe „%1“").arg(key));
        } else if (value.contains(';')) {
            // Qt's driver separates its options with ';'.
            malformed(shown, QStringLiteral("die Angabe „%1“ enthält ein Semikolon").arg(key));
        } else if (const QStringList allowed = allowedValues(key);
                   !allowed.isEmpty() && !allowed.contains(value)) {
            malformed(shown, QStringLiteral("„%1“ ist kein Wert für %2; erlaubt sind %3")
                                 .arg(value, key, allowed.join(QStringLiteral(", "))));
        } else if (isIntegerOption(key) &&
                   !QRegularExpression(QStringLiteral("^[0-9]{1,9}$")).match(value).hasMatch()) {
            malformed(shown, QStringLiteral("„%1“ ist keine ganze Zahl für %2").arg(value, key));
        } else {
            uri.options.append({key, value});
        }
    }
    if (uri.schema.isEmpty() && schemaGiven) {
        malformed(shown, QStringLiteral("leerer Klassenname"));
    }
    const qsizetype bytes = uri.schema.toUtf8().size();
    if (bytes > kMaxNameBytes)
        throw Error(QStringLiteral("Der Klassenname „%1“ ist zu lang: er hat %2 Bytes, der Schulserver "
                                   "nimmt höchstens %3 Bytes (ein Umlaut zählt doppelt).")
                        .arg(uri.schema)
                        .arg(bytes)
                        .arg(kMaxNameBytes),
                    QStringLiteral("schema name longer than NAMEDATALEN - 1"));
    return uri;
}

QString PostgresUri::text() const {
    // Built by hand: QUrl drops the "//" of an address without a host (a local socket).
    const bool socket = host.startsWith('/');
    QString result = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        result += QString::fromLatin1(QUrl::toPercentEncoding(user)) + '@';
    }
    if (!socket) {
        // An IPv6 address goes in brackets, or its colons would read as the port.
        const bool ipv6 = host.contains(':');
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(host, ":"));
        result += ipv6 ? '[' + encoded + ']' : encoded;
        if (port > 0) {
            result += ':' + QString::number(port);
        }
    }
    result += '/' + QString::fromLatin1(QUrl::toPercentEncoding(database));
    QUrlQuery query;
    if (socket) {
        query.addQueryItem(QStringLiteral("host"), host);
        if (port > 0) {
            query.addQueryItem(QStringLiteral("port"), QString::number(port));
        }
    }
    for (const auto& [key, value] : options) {
        query.addQueryItem(key, value);
    }
    if (!schema.isEmpty()) {
        query.addQueryItem(QStringLiteral("schema"), schema);
    }
    const QString items = query.toString(QUrl::FullyEncoded);
    return items.isEmpty() ? result : result + '?' + items;
}

bool PostgresUri::isLocal() const {
    // A list of hosts is local only when every one of them is.
    for (const QString& one : host.split(',')) {
        if (!isLocalHostName(one.trimmed()))
            return false;
    }
    return true;
}

QString PostgresUri::option(const QString& key) const {
    for (const auto& [k, value] : options) {
        if (k == key)
            return value;
    }
    return {};
}

QList<QPair<QString, QString>> PostgresUri::connectionOptions() const {
    QList<QPair<QString, QString>> result = options;
    if (isLocal() || !option(QStringLiteral("sslmode")).isEmpty())
        return result;
    if (rootCertificateConfigured(option(QStringLiteral("sslrootcert")))) {
        result.append({QStringLiteral("sslmode"), QStringLiteral("verify-full")});
    } else {
        result.append({QStringLiteral("sslmode"), QStringLiteral("require")});
        if (option(QStringLiteral("channel_binding")).isEmpty())
            result.append({QStringLiteral("channel_binding"), QStringLiteral("require")});
    }
    return result;
}

QString PostgresUri::driverOptions() const {
    QStringList parts;
    for (const auto& [key, value] : connectionOptions()) {
        parts << key + '=' + quoteOption(value);
    }
    return parts.join(';');
}

} // namespace platform::data
