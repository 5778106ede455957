#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A private CUPS server for printing tests: cupsd in a temporary folder, reached through its own
// socket (CUPS_SERVER is set for this process while the object lives), with one raw queue whose
// backend keeps each job's document as it arrived: "<folder>/auftrag-<job>-kopien-<copies>".
// Needs cupsd and lpadmin (Debian: cups-daemon, cups-client); without them the constructor
// records a test failure that names the packages and `ready()` is false.
class CupsTestServer {
public:
    explicit CupsTestServer(const QString& printer = QStringLiteral("Testdrucker"));
    ~CupsTestServer();
    CupsTestServer(const CupsTestServer&) = delete;
    CupsTestServer& operator=(const CupsTestServer&) = delete;

    bool ready() const { return m_ready; }
    const QString& printer() const { return m_printer; }
    // The documents the queue received so far, oldest first.
    QStringList receivedJobs() const;
    // Waits until `count` documents arrived (or a deadline passes) and returns them.
    QStringList waitForJobs(int count) const;

private:
    QTemporaryDir m_dir;
    QString m_printer;
    QProcess m_cupsd;
    QByteArray m_oldServer;
    bool m_hadServer = false;
    bool m_ready = false;
};

} // namespace testsupport
