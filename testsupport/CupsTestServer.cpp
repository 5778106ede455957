#include "testsupport/CupsTestServer.h"

#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = {}) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    return permissions == QFile::Permissions() || f.setPermissions(permissions);
}

constexpr QFile::Permissions kOpenFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther;

// The server's folders below `d`: open to the CUPS user where its helpers and the backend run.
void makeFolders(const QDir& d) {
    QFile::setPermissions(d.path(), kOpenFolder);
    for (const char* sub :
         {"spool", "cache", "state", "tmp", "log", "serverbin", "serverbin/backend", "ausgabe"})
        d.mkpath(QString::fromLatin1(sub));
    for (const char* sub : {"serverbin", "serverbin/backend"})
        QFile::setPermissions(d.filePath(QString::fromLatin1(sub)), kOpenFolder);
    // The backend writes as the CUPS user; the folder takes its files.
    QFile::setPermissions(d.filePath(QStringLiteral("ausgabe")), QFile::Permissions(0x7777));
    // cupsd runs its helpers from ServerBin: the system's, with a backend of our own.
    for (const char* sub : {"daemon", "notifier", "filter"}) {
        const QString system = QStringLiteral("/usr/lib/cups/") + QString::fromLatin1(sub);
        if (QFileInfo(system).isDir())
            QFile::link(system, d.filePath(QStringLiteral("serverbin/") + QString::fromLatin1(sub)));
    }
}

// cupsd.conf (listening on `socket` only, no authentication), cups-files.conf (every folder
// below `d`) and the test printer's backend; false when one cannot be written.
bool writeConfiguration(const QDir& d, const QString& socket) {
    bool written =
        writeFile(d.filePath(QStringLiteral("cupsd.conf")),
                  "Listen " + socket.toUtf8() +
                      "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    const QByteArray r = d.path().toUtf8();
    written = written && writeFile(d.filePath(QStringLiteral("cups-files.conf")),
                                   "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r +
                                       "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nServerBin " +
                                       r + "/serverbin\nAccessLog " + r + "/log/access_log\nErrorLog " + r +
                                       "/log/error_log\nPageLog " + r + "/log/page_log\nFileDevice No\n");
    // A test printer: keeps each job's document as it arrives, named by job number and copies.
    written =
        written &&
        writeFile(d.filePath(QStringLiteral("serverbin/backend/testablage")),
                  "#!/bin/sh\n"
                  "if [ $# -eq 0 ]; then echo 'direct testablage \"Unknown\" \"Testablage\"'; exit 0; fi\n"
                  "dir=${DEVICE_URI#testablage:}\n"
                  "out=\"$dir/auftrag-$1-kopien-$4\"\n"
                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.tmp\"; else cat > \"$out.tmp\"; fi\n"
                  "mv \"$out.tmp\" \"$out\"\n",
                  kOpenFolder);
    return written;
}

} // namespace

CupsTestServer::CupsTestServer(const QString& printer)
    // Below /tmp, not the test's private folders: the backend runs as the CUPS user and must reach it,
    // and a socket path has to stay short.
    : m_dir(QStringLiteral("/tmp/tavik-cups-XXXXXX")), m_printer(printer) {
    const QString cupsd = QStandardPaths::findExecutable(
        QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    const QString lpadmin = QStandardPaths::findExecutable(
        QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    if (cupsd.isEmpty() || lpadmin.isEmpty()) {
        ADD_FAILURE() << "The printing tests need cupsd and lpadmin (Debian: cups-daemon, cups-client; "
                         "scripts/install-deps.sh installs them).";
        return;
    }
    const QString root = m_dir.path();
    const QDir d(root);
    makeFolders(d);
    const QString socket = d.filePath(QStringLiteral("cups.sock"));
    if (!writeConfiguration(d, socket)) {
        ADD_FAILURE() << "The CUPS test server's files cannot be written in " << root.toStdString();
        return;
    }
    m_hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
    m_oldServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", socket.toUtf8());

    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.start(cupsd,
                  {QStringLiteral("-f"), QStringLiteral("-c"), d.filePath(QStringLiteral("cupsd.conf")),
                   QStringLiteral("-s"), d.filePath(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd.waitForStarted(10000) ||
        !waitUntil([&] { return QFileInfo::exists(socket) || m_cupsd.state() == QProcess::NotRunning; }) ||
        !QFileInfo::exists(socket)) {
        ADD_FAILURE() << "cupsd did not start: " << m_cupsd.readAll().toStdString();
        return;
    }
    QProcess admin;
    admin.setProcessChannelMode(QProcess::MergedChannels);
    admin.start(lpadmin, {QStringLiteral("-p"), printer, QStringLiteral("-E"), QStringLiteral("-v"),
                          QStringLiteral("testablage:") + d.filePath(QStringLiteral("ausgabe")),
                          QStringLiteral("-m"), QStringLiteral("raw")});
    if (!admin.waitForFinished(30000) || admin.exitCode() != 0) {
        ADD_FAILURE() << "lpadmin could not add the test printer: " << admin.readAll().toStdString();
        return;
    }
    m_ready = true;
}

CupsTestServer::~CupsTestServer() {
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }
    if (m_hadServer)
        qputenv("CUPS_SERVER", m_oldServer);
    else
        qunsetenv("CUPS_SERVER");
}

QStringList CupsTestServer::receivedJobs() const {
    const QDir out(QDir(m_dir.path()).filePath(QStringLiteral("ausgabe")));
    QStringList jobs;
    for (const QFileInfo& f :
         out.entryInfoList({QStringLiteral("auftrag-*")}, QDir::Files, QDir::Time | QDir::Reversed))
        if (!f.fileName().endsWith(QStringLiteral(".tmp")))
            jobs << f.absoluteFilePath();
    return jobs;
}

QStringList CupsTestServer::waitForJobs(int count) const {
    waitUntil([&] { return receivedJobs().size() >= count; }, std::chrono::seconds(30));
    return receivedJobs();
}

} // namespace testsupport
