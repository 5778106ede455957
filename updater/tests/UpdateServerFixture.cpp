#include "updater/tests/UpdateServerFixture.h"

#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}
QString publicKeyLineOf(const QString& pubFile) {
    const QList<QByteArray> lines = readAll(pubFile).split('\n');
    return lines.size() > 1 ? QString::fromLatin1(lines.at(1).trimmed()) : QString();
}
} // namespace

void runMinisign(const QStringList& args) {
    const testsupport::HostToolResult r =
        testsupport::runHostTool(QStringLiteral("/usr/bin/minisign"), args, 10000);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

UpdateServerFixture::UpdateServerFixture(testsupport::HttpTestServer::Tls tls) : server(tls) {
    testsupport::clearSettings();
    for (const char* sub : {"prog", "dl", "tmp", "keys"})
        QDir().mkpath(dir.file(QLatin1String(sub)));
    runMinisign({"-G", "-W", "-p", dir.file("keys/pub"), "-s", dir.file("keys/sec")});
    m_publicKey = publicKeyLineOf(dir.file("keys/pub"));
    QFile::remove(recordFile());
}

void UpdateServerFixture::writeConfig(const QStringList& extra) const {
    QStringList lines = extra;
    lines << "Anwendung=Tavikorellan"
          << "Registry=" + registryKey() << "Version=Version"
          << "URL=" + server.hostPort() << "Serverpfad=tavik"
          << "Updateinfo=update.ini"
          << "Updatecaption=Tavikorellan aktualisieren"
          << "Verbindungstimeout=2"
          << "Lesetimeout=1";
    // Keys of `extra` replace the fixture's own ("Signaturschluessel=" alone: none).
    if (!std::any_of(extra.begin(), extra.end(), [](const QString& l) {
            return l.startsWith("Signaturschluessel=", Qt::CaseInsensitive);
        }))
        lines << "Signaturschluessel=" + m_publicKey;
    if (server.scheme() == "http")
        lines << "Unverschluesselt=Wahr";
    else
        lines << "Zertifikate=" + testsupport::HttpTestServer::testCaFile();
    writeAll(programPath() + ".upd", lines.join("\r\n").toUtf8() + "\r\n");
}

void UpdateServerFixture::setRegistryValue(const QString& name, const QString& value) const {
    auto key = platform::RegistryKey::open(registryKey(), true);
    key->writeString(name, value);
}

QString UpdateServerFixture::registryValue(const QString& name) const {
    auto key = platform::RegistryKey::open(registryKey(), false);
    return key ? key->readString(name) : QString();
}

QString UpdateServerFixture::infoComment(const QDateTime& published, const QString& extra) {
    return "Anwendung=Tavikorellan;Datei=update.ini;Zeit=" + published.toUTC().toString(Qt::ISODate) + extra;
}

void UpdateServerFixture::publishInfo(const QByteArray& ini, const QString& comment, bool sign) const {
    const QString path = server.root() + "/tavik/update.ini";
    QFile::remove(path + ".minisig");
    server.putFile("tavik/update.ini", ini);
    if (sign)
        this->sign(path, comment.isEmpty() ? infoComment() : comment);
}

QString UpdateServerFixture::packageComment(const QString& version, const QString& name,
                                            const QString& extra) {
    return "Anwendung=Tavikorellan;Version=" + version + ";Datei=" + name + extra;
}

void UpdateServerFixture::publishPackage(const QString& name, const QByteArray& content, bool sign,
                                         const QString& version, const QString& comment) const {
    const QString path = server.root() + "/tavik/" + name;
    QFile::remove(path + ".minisig");
    server.putFile("tavik/" + name, content);
    if (sign)
        this->sign(path, comment.isEmpty() ? packageComment(version, name) : comment);
}

void UpdateServerFixture::publishSignatureOnly(const QString& name, const QByteArray& content,
                                               const QString& comment, bool legacy) const {
    const QString scratch = dir.file("keys/scratch");
    writeAll(scratch, content);
    QDir().mkpath(QFileInfo(server.root() + "/tavik/" + name).absolutePath());
    const QString signature = server.root() + "/tavik/" + name + ".minisig";
    QFile::remove(signature);
    sign(scratch, comment, signature, false, legacy);
}

void UpdateServerFixture::sign(const QString& file, const QString& comment, const QString& signatureFile,
                               bool otherKey, bool legacy) const {
    QStringList args{"-S", "-s",   dir.file(otherKey ? "keys/other.sec" : "keys/sec"), "-m", file,
                     "-t", comment};
    if (!signatureFile.isEmpty())
        args << "-x" << signatureFile;
    if (legacy)
        args << "-l";
    runMinisign(args);
}

QByteArray UpdateServerFixture::recordingScript() const {
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recordFile().toUtf8() + "'\n";
}

QString UpdateServerFixture::otherKeyLine() const {
    runMinisign({"-G", "-f", "-W", "-p", dir.file("keys/other.pub"), "-s", dir.file("keys/other.sec")});
    return publicKeyLineOf(dir.file("keys/other.pub"));
}

QByteArray UpdateServerFixture::record() const {
    return readAll(recordFile());
}

UpdaterEnvironment UpdateServerFixture::environment(bool* terminated) const {
    UpdaterEnvironment env;
    env.programPath = programPath();
    env.tempFolder = tempFolder();
    env.downloadFolder = downloadFolder();
    env.terminate = [terminated] {
        if (terminated)
            *terminated = true;
    };
    return env;
}
