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
    // Starts the server on a free port of 127.0.0.1 with a fresh root folder.
    HttpTestServer();
    ~HttpTestServer();

    int port() const { return m_port; }
    // "127.0.0.1:PORT"
    QString hostPort() const;
    QString url(const QString& path) const; // "http://127.0.0.1:PORT" + path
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
};

} // namespace testsupport
