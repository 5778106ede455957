#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// The loopback HTTP server of the tests (testserver.py): serves the files of root() and the
// faulty answers listed in the script, and acts as an HTTP proxy that logs its use.
class HttpTestServer {
public:
    enum class Tls {
        No,        // plain http
        TestCa,    // https with a certificate for 127.0.0.1 of the test CA (testCaFile())
        ForeignCa, // https with a certificate for 127.0.0.1 of another CA that nobody trusts
    };

    // Starts the server on a free port of 127.0.0.1 with a fresh root folder.
    explicit HttpTestServer(Tls tls = Tls::No);
    ~HttpTestServer();

    // The PEM file of the test CA, made once per test program with openssl.
    static QString testCaFile();

    int port() const { return m_port; }
    // "127.0.0.1:PORT"
    QString hostPort() const;
    QString scheme() const;                 // "http" or "https"
    QString url(const QString& path) const; // "http(s)://127.0.0.1:PORT" + path
    QString root() const;
    // Writes a file below the root.
    void putFile(const QString& relativePath, const QByteArray& content) const;
    // Lines "GET http://..." of requests that reached the server in proxy form.
    QStringList proxyLog() const;
    // One line per request: "PATH pragma=... agent=...".
    QStringList requestLog() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
    int m_port = 0;
    Tls m_tls = Tls::No;
};

} // namespace testsupport
