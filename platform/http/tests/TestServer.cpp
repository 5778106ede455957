#include "platform/http/tests/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

struct HttpTestServer::Impl {
    QTemporaryDir dir;
    QProcess process;
};

namespace {
QStringList readLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

HttpTestServer::HttpTestServer() : m(std::make_unique<Impl>()) {
    QDir().mkpath(m->dir.filePath(QStringLiteral("root")));
    m->process.setProgram(QStringLiteral("/usr/bin/python3"));
    m->process.setArguments({QStringLiteral(TAVIK_HTTP_TESTSERVER), m->dir.filePath(QStringLiteral("root")),
                             m->dir.filePath(QStringLiteral("proxy.log"))});
    m->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m->process.start();
    if (!m->process.waitForStarted(5000)) {
        ADD_FAILURE() << "test server did not start";
        return;
    }
    while (!m->process.canReadLine() && m->process.waitForReadyRead(5000)) {
    }
    m_port = QString::fromLatin1(m->process.readLine()).trimmed().toInt();
    EXPECT_GT(m_port, 0) << "test server gave no port";
}

HttpTestServer::~HttpTestServer() {
    m->process.kill();
    m->process.waitForFinished(3000);
}

QString HttpTestServer::hostPort() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString HttpTestServer::url(const QString& path) const {
    return QStringLiteral("http://") + hostPort() + path;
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
