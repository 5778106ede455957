#include "updater/tests/UpdateServerFixture.h"

#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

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
    QProcess p;
    p.start(QStringLiteral("minisign"), args);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

UpdateServerFixture::UpdateServerFixture() {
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
          << "Signaturschluessel=" + m_publicKey << "Verbindungstimeout=2"
          << "Lesetimeout=1";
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

void UpdateServerFixture::publishInfo(const QByteArray& ini) const {
    server.putFile("tavik/update.ini", ini);
}

void UpdateServerFixture::publishPackage(const QString& name, const QByteArray& content, bool sign) const {
    server.putFile("tavik/" + name, content);
    if (sign)
        runMinisign({"-S", "-s", dir.file("keys/sec"), "-m", server.root() + "/tavik/" + name});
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
