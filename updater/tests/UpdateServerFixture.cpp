#include "updater/tests/UpdateServerFixture.h"

#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

#ifdef Q_OS_WIN
#include <aclapi.h>
#include <memory>
#include <sddl.h>
#include <string>
#include <windows.h>
#endif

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
#ifdef Q_OS_WIN
    // The program reads its instructions from the text after its image.
    const QByteArray program = readAll(QStringLiteral(TAVIK_TEST_SETUP_PROGRAM));
    EXPECT_FALSE(program.isEmpty()) << "the test setup program is missing: " TAVIK_TEST_SETUP_PROGRAM;
    return program + "\ntavik-record=" + recordFile().toUtf8() + '\n';
#else
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recordFile().toUtf8() + "'\n";
#endif
}

QByteArray UpdateServerFixture::waitingFor(const QString& path) {
#ifdef Q_OS_WIN
    return "tavik-wait=" + path.toUtf8() + '\n';
#else
    return "while [ ! -e '" + path.toUtf8() + "' ]; do sleep 0.05; done\n";
#endif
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

void UpdateServerFixture::letEveryoneWrite(const QString& folder) {
#ifdef Q_OS_WIN
    const std::wstring path = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()).toStdWString();
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &old, nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    EXPLICIT_ACCESSW everyone{};
    everyone.grfAccessPermissions = FILE_ALL_ACCESS;
    everyone.grfAccessMode = GRANT_ACCESS;
    everyone.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    everyone.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    everyone.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t world[] = L"EVERYONE";
    everyone.Trustee.ptstrName = world;
    PACL dacl = nullptr;
    const DWORD made = SetEntriesInAclW(1, &everyone, old, &dacl);
    const DWORD set = made == ERROR_SUCCESS
                          ? SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr)
                          : made;
    LocalFree(dacl);
    LocalFree(descriptor);
    EXPECT_EQ(set, DWORD(ERROR_SUCCESS));
#else
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
#endif
}

bool UpdateServerFixture::plantLink(const QString& target, const QString& link) {
#ifdef Q_OS_WIN
    const std::wstring from = QDir::toNativeSeparators(QFileInfo(link).absoluteFilePath()).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()).toStdWString();
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (CreateSymbolicLinkW(from.c_str(), to.c_str(), kUnprivileged)) {
        const DWORD attributes = GetFileAttributesW(from.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return true;
    }
    // Wine reports success but makes no link: a link of the file system below takes its place,
    // which Windows programs see as a file of that name that leads to the target.
    const testsupport::HostToolResult ln =
        testsupport::runHostTool(QStringLiteral("/bin/ln"), {QStringLiteral("-s"), target, link});
    return ln.finished && ln.exitCode == 0 && QFileInfo::exists(link);
#else
    return QFile::link(target, link);
#endif
}

#ifdef Q_OS_WIN
QString UpdateServerFixture::accessListOf(const QString& path) {
    const std::wstring native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return {};
    wchar_t* text = nullptr;
    QString result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                             DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = QString::fromWCharArray(text);
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

QString UpdateServerFixture::userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
    QString result;
    wchar_t* text = nullptr;
    if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
        result = QString::fromWCharArray(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return result;
}
#endif
