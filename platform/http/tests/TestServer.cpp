#include "platform/http/tests/TestServer.h"

#include "testsupport/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace testsupport {

struct HttpTestServer::Impl {
    QTemporaryDir dir;
    QProcess process;
};

namespace {

void runOpenssl(const QStringList& args) {
    // The machine's own openssl (under Wine the Linux one, with Unix paths).
    const HostToolResult r = runHostTool(QStringLiteral("/usr/bin/openssl"), args, 20000);
    if (!r.finished || r.exitCode != 0)
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": " << r.err.toStdString();
}

// A CA and a server certificate for 127.0.0.1 signed by it, in `folder`.
void makeCertificates(const QString& folder) {
    const auto in = [&](const char* name) { return hostPath(folder + u'/' + QLatin1String(name)); };
    // RSA keys: Wine's crypt32 now and then rejects a valid ECDSA signature, whose length varies.
    const QStringList key{"-newkey", "rsa:2048", "-nodes"};
    runOpenssl(QStringList{"req", "-x509"} + key +
               QStringList{"-keyout", in("ca.key"), "-out", in("ca.pem"), "-days", "30", "-subj",
                           "/CN=Tavikorellan Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                           "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    runOpenssl(QStringList{"req"} + key +
               QStringList{"-keyout", in("server.key"), "-out", in("server.csr"), "-subj", "/CN=127.0.0.1"});
    // The address as a DNS name too: curl's Schannel backend (Windows) matches the host only
    // against the DNS names of a certificate, OpenSSL an address only against its IP entries.
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (ext.open(QIODevice::WriteOnly))
        ext.write("subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
    ext.close();
    runOpenssl({"x509", "-req", "-in", in("server.csr"), "-CA", in("ca.pem"), "-CAkey", in("ca.key"),
                "-CAserial", in("ca.srl"), "-CAcreateserial", "-out", in("server.pem"), "-days", "30",
                "-extfile", in("ext.cnf")});
}

// The certificates of the test program: made once, kept until it ends.
QString certificateFolder(bool foreign) {
    static QTemporaryDir own;
    static QTemporaryDir other;
    static const bool made = [] {
        makeCertificates(own.path());
        makeCertificates(other.path());
        return true;
    }();
    (void)made;
    return foreign ? other.path() : own.path();
}

QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

HttpTestServer::HttpTestServer(Tls tls) : m(std::make_unique<Impl>()), m_tls(tls) {
    QDir().mkpath(m->dir.filePath(QStringLiteral("root")));
    m->process.setProgram(QStringLiteral("/usr/bin/python3"));
    QStringList args{hostPath(QStringLiteral(TAVIK_HTTP_TESTSERVER)),
                     hostPath(m->dir.filePath(QStringLiteral("root"))),
                     hostPath(m->dir.filePath(QStringLiteral("proxy.log")))};
    if (tls != Tls::No) {
        const QString certs = certificateFolder(tls == Tls::ForeignCa);
        args << hostPath(certs + QStringLiteral("/server.pem"))
             << hostPath(certs + QStringLiteral("/server.key"));
    }
#ifdef Q_OS_WIN
    // Under Wine the output of the Linux server does not arrive and its end cannot be awaited:
    // it starts on its own, leaves its port in a file and ends when its root folder goes. Its
    // output goes nowhere: holding the test's own output open, it would keep CTest waiting.
    if (!QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("exec /usr/bin/python3 \"$@\" </dev/null >/dev/null 2>&1"),
                        QStringLiteral("sh")} +
                args)) {
        ADD_FAILURE() << "test server did not start";
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QString portFile = m->dir.filePath(QStringLiteral("port"));
    while (!QFile::exists(portFile) && clock.elapsed() < 10000)
        QThread::msleep(20);
    QFile port(portFile);
    if (port.open(QIODevice::ReadOnly))
        m_port = QString::fromLatin1(port.readAll()).trimmed().toInt();
#else
    m->process.setArguments(args);
    m->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m->process.start();
    if (!m->process.waitForStarted(5000)) {
        ADD_FAILURE() << "test server did not start";
        return;
    }
    while (!m->process.canReadLine() && m->process.waitForReadyRead(5000)) {
    }
    m_port = QString::fromLatin1(m->process.readLine()).trimmed().toInt();
#endif
    EXPECT_GT(m_port, 0) << "test server gave no port";
}

HttpTestServer::~HttpTestServer() {
#ifdef Q_OS_WIN
    m->dir.remove(); // the server ends within half a second
#else
    m->process.kill();
    m->process.waitForFinished(3000);
#endif
}

QString HttpTestServer::hostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString HttpTestServer::testCaFile() {
    return certificateFolder(false) + QStringLiteral("/ca.pem");
}

QString HttpTestServer::scheme() const {
    return m_tls == Tls::No ? QStringLiteral("http") : QStringLiteral("https");
}

QString HttpTestServer::url(const QString& path) const {
    return scheme() + QStringLiteral("://") + hostPort() + path;
}

QString HttpTestServer::root() const {
    return m->dir.filePath(QStringLiteral("root"));
}

void HttpTestServer::putFile(const QString& relativePath, const QByteArray& content) const {
    const QString path = root() + '/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QStringList HttpTestServer::proxyLog() const {
    return readLines(m->dir.filePath(QStringLiteral("proxy.log")));
}

QStringList HttpTestServer::requestLog() const {
    return readLines(m->dir.filePath(QStringLiteral("proxy.log.requests")));
}

} // namespace testsupport
