#pragma once

#include <QString>

namespace testsupport {

// The PostgreSQL server of the tests, started by the CTest fixture "postgres"
// (scripts/postgres-test-server.sh). It is found through TAVIK_TEST_POSTGRES_URI, or through
// TAVIK_TEST_POSTGRES, the fixture's folder with the files uri and pgpass. Its role "lehrer"
// owns the database "schule"; "gast" has the same password and no rights of its own.
// The password is found through PGPASSFILE, which the first call sets. Throws
// std::runtime_error with a clear message when there is no server: such a test fails.
QString postgresServerUri(); // without a schema
// The URI of the server for another role of the test server.
QString postgresServerUriFor(const QString& user);
// The test CA's certificate that signed the server's: the server offers TLS with a certificate
// for "schulserver.test" (reach it under that name with hostaddr=127.0.0.1).
QString postgresTestRootCertificate();

// A fresh schema on the test server that is dropped again with the object.
class PostgresSchema {
public:
    // The schema's name starts with `prefix` (which may need quoting) and ends in a unique number.
    explicit PostgresSchema(const QString& prefix = QStringLiteral("test"));
    ~PostgresSchema();
    PostgresSchema(const PostgresSchema&) = delete;
    PostgresSchema& operator=(const PostgresSchema&) = delete;

    const QString& name() const { return m_name; }
    // The URI of the schema (the class's name) as the role `user`.
    QString uri(const QString& user = QStringLiteral("lehrer")) const;
    // Runs statements as the schema's owner (setting up test data beside the code under test).
    void run(const QString& sql) const;
    // Gives `role` the right to read every table of the schema, nothing else.
    void grantRead(const QString& role) const;

private:
    QString m_name;
    QString m_connection;
};

} // namespace testsupport
