#include "platform/data/PostgresUri.h"

#include "platform/core/Error.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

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

[[noreturn]] void malformed(const QString& text, const QString& why) {
    throw Error(QStringLiteral("„%1“ ist keine gültige Adresse eines Schulservers (%2).").arg(text, why),
                QStringLiteral("PostgreSQL URI: %1").arg(why));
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
    const QString shown =
        url.isValid() ? url.toString(QUrl::RemovePassword) : QStringLiteral("postgresql://…");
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
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("schema")) {
            uri.schema = value;
        } else if (key == QLatin1String("host") && uri.host.isEmpty()) {
            uri.host = value; // a socket folder: postgresql:///schule?host=/run/postgresql
        } else if (key == QLatin1String("port") && uri.port == 0) {
            bool ok = false;
            uri.port = value.toInt(&ok);
            if (!ok || uri.port <= 0 || uri.port > 65535) {
                malformed(shown, QStringLiteral("ungültiger Port"));
            }
        } else if (!keyword.match(key).hasMatch() || isReservedKeyword(key)) {
            malformed(shown, QStringLiteral("unbekannte Angabe „%1“").arg(key));
        } else if (value.contains(';')) {
            // Qt's driver separates its options with ';'.
            malformed(shown, QStringLiteral("die Angabe „%1“ enthält ein Semikolon").arg(key));
        } else {
            uri.options.append({key, value});
        }
    }
    if (uri.schema.isEmpty() && url.query().contains(QStringLiteral("schema="))) {
        malformed(shown, QStringLiteral("leerer Klassenname"));
    }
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
        result += QString::fromLatin1(QUrl::toPercentEncoding(host, ":[]"));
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

QString PostgresUri::driverOptions() const {
    QStringList parts;
    for (const auto& [key, value] : options) {
        parts << key + '=' + quoteOption(value);
    }
    return parts.join(';');
}

} // namespace platform::data
