#include "testsupport/PostgresTestServer.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

namespace testsupport {

namespace {

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString quoted(const QString& identifier) {
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

} // namespace

QString postgresServerUri() {
    static const QString uri = [] {
        QString found = qEnvironmentVariable("TAVIK_TEST_POSTGRES_URI");
        const QString folder = qEnvironmentVariable("TAVIK_TEST_POSTGRES");
        if (found.isEmpty() && !folder.isEmpty()) {
            found = readFile(folder + QStringLiteral("/uri"));
            if (qEnvironmentVariableIsEmpty("PGPASSFILE"))
                qputenv("PGPASSFILE", QFile::encodeName(folder + QStringLiteral("/pgpass")));
        }
        return found;
    }();
    if (uri.isEmpty())
        throw std::runtime_error(
            "Kein PostgreSQL-Testserver: TAVIK_TEST_POSTGRES nennt keinen gestarteten Server. Die Tests "
            "laufen unter CTest mit der Vorbereitung postgres_server_start "
            "(scripts/postgres-test-server.sh).");
    return uri;
}

QString postgresServerUriFor(const QString& user) {
    QUrl url(postgresServerUri());
    url.setUserName(user);
    return url.toString();
}

QString postgresTestRootCertificate() {
    postgresServerUri();
    const QString folder = qEnvironmentVariable("TAVIK_TEST_POSTGRES");
    const QString file = folder + QStringLiteral("/root.crt");
    if (folder.isEmpty() || !QFile::exists(file))
        throw std::runtime_error("Der PostgreSQL-Testserver hat kein Test-Zertifikat (root.crt)");
    return file;
}

PostgresSchema::PostgresSchema(const QString& prefix) {
    static QAtomicInteger<int> counter;
    const QString server = postgresServerUri();
    m_name = QStringLiteral("%1_%2_%3")
                 .arg(prefix)
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1) + 1);
    m_connection = QStringLiteral("testsupport-postgres-%1").arg(m_name);
    const QUrl url(server);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    db.setHostName(url.host());
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    if (!db.open())
        throw std::runtime_error("Der PostgreSQL-Testserver ist nicht erreichbar: " +
                                 db.lastError().text().toStdString());
    run(QStringLiteral("CREATE SCHEMA %1").arg(quoted(m_name)));
}

PostgresSchema::~PostgresSchema() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) {
            QSqlQuery drop(db);
            drop.exec(QStringLiteral("SET client_min_messages = warning")); // no notice of the cascade
            drop.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoted(m_name)));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString PostgresSchema::uri(const QString& user) const {
    QUrl url(postgresServerUriFor(user));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("schema"), m_name);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void PostgresSchema::run(const QString& sql) const {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SET search_path TO %1").arg(quoted(m_name))) || !query.exec(sql))
        throw std::runtime_error("Testdaten: " + query.lastError().text().toStdString());
}

void PostgresSchema::grantRead(const QString& role) const {
    run(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(quoted(m_name), quoted(role)));
    run(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(quoted(m_name), quoted(role)));
}

} // namespace testsupport
