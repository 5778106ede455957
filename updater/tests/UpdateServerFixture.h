#pragma once

#include "platform/http/tests/TestServer.h"
#include "testsupport/TestSupport.h"
#include "updater/automain.h"

#include <QStringList>

// An update server on 127.0.0.1 with a signed recording package, and an updater installation
// (program folder, temporary and download folders, registry key) in a private folder.
class UpdateServerFixture {
public:
    UpdateServerFixture();

    testsupport::HttpTestServer server;
    testsupport::TempDir dir;

    QString programPath() const { return dir.file("prog/dizevezod"); }
    QString downloadFolder() const { return dir.file("dl"); }
    QString tempFolder() const { return dir.file("tmp"); }
    // The file the package writes its arguments to, one a line.
    QString recordFile() const { return dir.file("record.txt"); }
    static QString registryKey() { return QStringLiteral("Software\\ZADozuTest\\Tavikorellan"); }
    const QString& publicKeyLine() const { return m_publicKey; }

    // The configuration beside the program; `extra` lines come first and so win over the
    // defaults (URL of the server, folder "tavik", information file "update.ini", the key,
    // time-outs of 2 and 1 seconds).
    void writeConfig(const QStringList& extra = {}) const;
    void setRegistryValue(const QString& name, const QString& value) const;
    QString registryValue(const QString& name) const;
    void publishInfo(const QByteArray& ini) const;
    // A package in the server folder, signed with the fixture's key unless `sign` is false.
    void publishPackage(const QString& name, const QByteArray& content, bool sign = true) const;
    // A shell script that writes its arguments to recordFile().
    QByteArray recordingScript() const;
    // A key pair of its own; returns the base64 public-key line.
    QString otherKeyLine() const;
    QByteArray record() const;

    UpdaterEnvironment environment(bool* terminated = nullptr) const;

private:
    QString m_publicKey;
};

void runMinisign(const QStringList& args);
