#pragma once

#include "platform/http/tests/TestServer.h"
#include "testsupport/TestSupport.h"
#include "updater/automain.h"

#include <QDateTime>
#include <QStringList>

// The ending of the package the tests publish and start: a shell script on Linux, a setup
// program on Windows ("setup" TAVIK_TEST_PACKAGE_SUFFIX is "setup.sh" or "setup.exe").
#ifdef Q_OS_WIN
#define TAVIK_TEST_PACKAGE_SUFFIX ".exe"
#else
#define TAVIK_TEST_PACKAGE_SUFFIX ".sh"
#endif

// An update server on 127.0.0.1 with a signed recording package, and an updater installation
// (program folder, temporary and download folders, registry key) in a private folder. The
// server speaks plain http (the configuration then says "Unverschluesselt=Wahr") or https with
// the test CA (the configuration names it in "Zertifikate").
class UpdateServerFixture {
public:
    explicit UpdateServerFixture(testsupport::HttpTestServer::Tls tls = testsupport::HttpTestServer::Tls::No);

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
    // defaults (URL of the server without scheme, folder "tavik", information file
    // "update.ini", the key unless `extra` names keys itself, time-outs of 2 and 1 seconds,
    // "Unverschluesselt=Wahr" for a plain server, "Zertifikate" for an https one).
    void writeConfig(const QStringList& extra = {}) const;
    void setRegistryValue(const QString& name, const QString& value) const;
    QString registryValue(const QString& name) const;
    // The trusted comment of update information published at `published`.
    static QString infoComment(const QDateTime& published = QDateTime::currentDateTimeUtc(),
                               const QString& extra = {});
    // The update information "update.ini", signed with `comment` (infoComment() if empty)
    // unless `sign` is false.
    void publishInfo(const QByteArray& ini, const QString& comment = {}, bool sign = true) const;
    // The trusted comment of a package of version `version` under the path `name`.
    static QString packageComment(const QString& version, const QString& name, const QString& extra = {});
    // A package in the server folder, signed with the fixture's key unless `sign` is false, with
    // the trusted comment packageComment(version, name) unless `comment` is given.
    void publishPackage(const QString& name, const QByteArray& content, bool sign = true,
                        const QString& version = QStringLiteral("1.1.0.0"),
                        const QString& comment = {}) const;
    // Only a signature, under `name` + ".minisig", of `content` with `comment` (for answers the
    // test server makes up, such as "cut/100/5000"); `legacy` signs in the old form.
    void publishSignatureOnly(const QString& name, const QByteArray& content, const QString& comment,
                              bool legacy = false) const;
    // Signs a file with the fixture's key (or the other key of otherKeyLine()).
    void sign(const QString& file, const QString& comment, const QString& signatureFile = {},
              bool otherKey = false, bool legacy = false) const;
    // A package that writes its arguments to recordFile(), one a line: a shell script on Linux,
    // on Windows the test setup program with its instructions behind it.
    QByteArray recordingScript() const;
    // What, appended to recordingScript(), keeps the package running until `path` exists.
    static QByteArray waitingFor(const QString& path);
    // A key pair of its own; returns the base64 public-key line.
    QString otherKeyLine() const;
    QByteArray record() const;

    UpdaterEnvironment environment(bool* terminated = nullptr) const;
    // Lets every user of the machine write in `folder`: mode 0777 on Linux, an entry for
    // "Everyone" in its access list on Windows.
    static void letEveryoneWrite(const QString& folder);
    // A symbolic link `link` to `target`, as another user could plant one (on Windows a real
    // symbolic link, not a shortcut file); false when it cannot be made.
    static bool plantLink(const QString& target, const QString& link);
#ifdef Q_OS_WIN
    // The access list of a file or folder in the text form of Windows ("D:P(A;OICI;FA;;;S-1-5-...)"),
    // and the user's own security identifier in it.
    static QString accessListOf(const QString& path);
    static QString userSid();
#endif

private:
    QString m_publicKey;
};

void runMinisign(const QStringList& args);
