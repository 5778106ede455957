#include "updater/tests/Attacks.h"

#include "updater/core/Installation.h"
#include "updater/core/RunState.h"
#include "updater/core/UpdConfig.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::HttpTestServer;
using namespace updater;

namespace {

constexpr auto kHttps = HttpTestServer::Tls::TestCa;
constexpr auto kHttp = HttpTestServer::Tls::No;

const QByteArray kGoodInfo = "[1.0.0.0]\r\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX "\r\n";

QString serverFile(const UpdateServerFixture& f, const QString& name) {
    return f.server.root() + "/tavik/" + name;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Replaces the trusted comment line of a signature file without signing it again.
void forgeTrustedComment(const QString& signatureFile, const QByteArray& comment) {
    QList<QByteArray> lines = readAll(signatureFile).split('\n');
    ASSERT_GT(lines.size(), 3);
    lines[2] = "trusted comment: " + comment;
    writeAll(signatureFile, lines.join('\n'));
}

// The package setup.sh of the good run is served by a special answer of the test server;
// only its signature lies beside it.
void specialPackage(AttackSetup& a, const QString& path, const QString& commentExtra = {},
                    bool legacy = false) {
    a.f.publishInfo("[1.0.0.0]\r\n1.1.0.0=" + path.toUtf8() + "\r\n");
    a.f.publishSignatureOnly(path, "egal", UpdateServerFixture::packageComment("1.1.0.0", path, commentExtra),
                             legacy);
}

std::vector<Attack> makeAttacks() {
    std::vector<Attack> list;
    const auto add = [&](const char* name, HttpTestServer::Tls tls, std::function<void(AttackSetup&)> setup,
                         int stop, const char* message) {
        list.push_back({name, tls, std::move(setup), stop, message});
    };

    // Rollback: only versions newer than the installed one are chosen.
    add(
        "rollback to an older validly signed version", kHttps,
        [](AttackSetup& a) {
            a.installed = "1.1.0.0";
            a.f.publishInfo("[1.1.0.0]\r\n1.0.0.0=alt.sh\r\n");
            a.f.publishPackage("alt.sh", a.f.recordingScript(), true, "1.0.0.0");
        },
        kNoNewerVersion, "Installiert ist 1.1.0.0");
    add(
        "rollback from the highest version", kHttps,
        [](AttackSetup& a) {
            a.installed = "65535.65535.65535.65535";
            a.f.publishInfo("[65535.65535.65535.65535]\r\n1.0.0.0=alt.sh\r\n");
            a.f.publishPackage("alt.sh", a.f.recordingScript(), true, "1.0.0.0");
        },
        kNoNewerVersion, "1.0.0.0");
    add(
        "the installed version offered again", kHttps,
        [](AttackSetup& a) {
            a.installed = "1.1.0.0";
            a.f.publishInfo("[1.1.0.0]\r\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX "\r\n");
        },
        kNoNewerVersion, "1.1.0.0");

    // The update information must be signed by the publisher, for this application and file.
    add(
        "unsigned update information", kHttps, [](AttackSetup& a) { a.f.publishInfo(kGoodInfo, {}, false); },
        kBadInfoSignature, "keine Signatur");
    add(
        "update information signed with another key", kHttps,
        [](AttackSetup& a) {
            a.f.otherKeyLine();
            a.f.publishInfo(kGoodInfo, {}, false);
            a.f.sign(serverFile(a.f, "update.ini"), UpdateServerFixture::infoComment(), {}, true);
        },
        kBadInfoSignature, "anderen Schlüssel");
    add(
        "update information changed after signing", kHttps,
        [](AttackSetup& a) {
            a.f.publishInfo(kGoodInfo);
            writeAll(serverFile(a.f, "update.ini"), "[1.0.0.0]\r\n1.1.0.0=boese.sh\r\n");
        },
        kBadInfoSignature, "stimmt nicht");
    add(
        "trusted comment of the update information changed", kHttps,
        [](AttackSetup& a) {
            a.f.publishInfo(kGoodInfo,
                            UpdateServerFixture::infoComment(QDateTime::currentDateTimeUtc().addDays(-90)));
            forgeTrustedComment(serverFile(a.f, "update.ini.minisig"),
                                UpdateServerFixture::infoComment().toUtf8());
        },
        kBadInfoSignature, "vertrauenswürdige Kommentar");
    add(
        "update information of another application", kHttps,
        [](AttackSetup& a) {
            a.f.publishInfo(kGoodInfo, "Anwendung=Andere;Datei=update.ini;Zeit=" +
                                           QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        },
        kBadInfoSignature, "Andere");
    add(
        "update information signed without a publication time", kHttps,
        [](AttackSetup& a) { a.f.publishInfo(kGoodInfo, "Anwendung=Tavikorellan;Datei=update.ini"); },
        kBadInfoSignature, "Zeit");

    // Freeze: old information is not replayed forever.
    add(
        "update information older than its validity", kHttps,
        [](AttackSetup& a) {
            a.f.publishInfo(kGoodInfo,
                            UpdateServerFixture::infoComment(QDateTime::currentDateTimeUtc().addDays(-61)));
        },
        kInfoOutdated, "veraltet");
    add(
        "update information older than the validity its publisher set", kHttps,
        [](AttackSetup& a) {
            a.f.publishInfo(kGoodInfo, UpdateServerFixture::infoComment(
                                           QDateTime::currentDateTimeUtc().addDays(-8), ";Gueltig=7"));
        },
        kInfoOutdated, "gültig 7 Tage");
    add(
        "update information older than one accepted before", kHttps,
        [](AttackSetup& a) {
            a.f.writeConfig();
            storeAcceptedInfoTime(readUpdConfig(a.f.programPath() + ".upd"), QDateTime::currentDateTimeUtc());
            a.f.publishInfo(kGoodInfo,
                            UpdateServerFixture::infoComment(QDateTime::currentDateTimeUtc().addDays(-1)));
        },
        kInfoOutdated, "älter als die zuletzt angenommene");
    add(
        "update information dated in the future", kHttps,
        [](AttackSetup& a) {
            a.f.publishInfo(kGoodInfo,
                            UpdateServerFixture::infoComment(QDateTime::currentDateTimeUtc().addDays(30)));
        },
        kInfoOutdated, "Zukunft");

    // Mix and match: the package signature names application, version and file.
    add(
        "package of 0.9.0.0 served as 1.1.0.0", kHttps,
        [](AttackSetup& a) {
            a.f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, a.f.recordingScript(), true, "0.9.0.0");
        },
        kBadSignature, "Version \"0.9.0.0\"");
    add(
        "package signed for another file name", kHttps,
        [](AttackSetup& a) {
            a.f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, a.f.recordingScript(), true, "1.1.0.0",
                               UpdateServerFixture::packageComment("1.1.0.0", "anders.sh"));
        },
        kBadSignature, "anders.sh");
    add(
        "package of another application", kHttps,
        [](AttackSetup& a) {
            a.f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, a.f.recordingScript(), true, "1.1.0.0",
                               "Anwendung=Andere;Version=1.1.0.0;Datei=setup" TAVIK_TEST_PACKAGE_SUFFIX);
        },
        kBadSignature, "Andere");
    add(
        "package signed with a comment that binds nothing", kHttps,
        [](AttackSetup& a) {
            a.f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, a.f.recordingScript(), true, "1.1.0.0",
                               "Tavikorellan 1.1.0.0");
        },
        kBadSignature, "Anwendung");
    add(
        "trusted comment of the package changed", kHttps,
        [](AttackSetup& a) {
            a.f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, a.f.recordingScript(), true, "0.9.0.0");
            forgeTrustedComment(
                serverFile(a.f, "setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig"),
                UpdateServerFixture::packageComment("1.1.0.0", "setup" TAVIK_TEST_PACKAGE_SUFFIX).toUtf8());
        },
        kBadSignature, "vertrauenswürdige Kommentar");
    add(
        "package changed after signing", kHttps,
        [](AttackSetup& a) {
            writeAll(serverFile(a.f, "setup" TAVIK_TEST_PACKAGE_SUFFIX),
                     a.f.recordingScript() + "rm -rf \"$HOME\"\n");
        },
        kBadSignature, "stimmt nicht");
    add(
        "unsigned package", kHttps,
        [](AttackSetup& a) { QFile::remove(serverFile(a.f, "setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig")); },
        kBadSignature, "keine Signatur");

    // The network: https unless the configuration says otherwise, and never down to http.
    add(
        "plain http address without permission", kHttp,
        [](AttackSetup& a) { a.config << "URL=http://" + a.f.server.hostPort() << "Unverschluesselt="; },
        kInfoDownloadFailed, "unverschlüsselt");
    add(
        "address without scheme against a plain http server", kHttp,
        [](AttackSetup& a) { a.config << "Unverschluesselt="; }, kInfoDownloadFailed, "sichere Verbindung");
    add(
        "redirect from https to http", kHttps,
        [](AttackSetup& a) {
            a.another = std::make_unique<HttpTestServer>();
            a.another->putFile("tavik/update.ini", readAll(serverFile(a.f, "update.ini")));
            a.another->putFile("tavik/update.ini.minisig", readAll(serverFile(a.f, "update.ini.minisig")));
            a.config << QStringLiteral("Updateinfo=goto/http/%1/tavik/update.ini").arg(a.another->port());
        },
        kInfoDownloadFailed, "unverschlüsselte Adresse");
    add(
        "server certificate of an unknown authority", HttpTestServer::Tls::ForeignCa, [](AttackSetup&) {},
        kInfoDownloadFailed, "sichere Verbindung");

    // Bounded downloads.
    add(
        "endless package without length", kHttps,
        [](AttackSetup& a) {
            a.config << "Hoechstgroesse=1";
            specialPackage(a, "endless");
        },
        kPackageDownloadFailed, "größer als erlaubt");
    add(
        "package announcing 10 GB", kHttps, [](AttackSetup& a) { specialPackage(a, "cut/10/10737418240"); },
        kPackageDownloadFailed, "größer als erlaubt");
    add(
        "package longer than its signed size", kHttps,
        [](AttackSetup& a) {
            a.f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, a.f.recordingScript(), true, "1.1.0.0",
                               UpdateServerFixture::packageComment(
                                   "1.1.0.0", "setup" TAVIK_TEST_PACKAGE_SUFFIX, ";Groesse=10"));
        },
        kPackageDownloadFailed, "signierte Größe von 10 Bytes");
    add(
        "package dripping 2 bytes at a time", kHttps,
        [](AttackSetup& a) {
            a.config << "Mindestrate=1000"
                     << "Mindestratezeit=1";
            specialPackage(a, "drip/100000/2/100");
        },
        kPackageDownloadFailed, "zu langsam");
    add(
        "package that never ends in time", kHttps,
        [](AttackSetup& a) {
            a.config << "Hoechstdauer=1";
            specialPackage(a, "slow/10000000/50");
        },
        kPackageDownloadFailed, "dauert zu lange");
    add(
        "package larger than the free disk space", kHttps,
        [](AttackSetup& a) {
            a.config << "Hoechstgroesse=1073741824";
            specialPackage(a, "cut/10/1125899906842624");
        },
        kPackageDownloadFailed, "nicht genug Platz");
    add(
        "legacy signature over a large package", kHttps,
        [](AttackSetup& a) { specialPackage(a, "cut/10/104857600", {}, true); }, kPackageDownloadFailed,
        "minisign -S -H");
    add(
        "legacy signature over a large signed size", kHttps,
        [](AttackSetup& a) { specialPackage(a, "cut/10/104857600", ";Groesse=104857600", true); },
        kBadSignature, "minisign -S -H");

    // Files on this machine.
    add(
        "download folder that others can write", kHttps,
        [](AttackSetup& a) { UpdateServerFixture::letEveryoneWrite(a.f.downloadFolder()); },
        kPackageDownloadFailed, "anderen Benutzern");
    return list;
}

} // namespace

void publishGoodServer(UpdateServerFixture& f) {
    f.writeConfig();
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo(kGoodInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());
}

const std::vector<Attack>& attacks() {
    static const std::vector<Attack> list = makeAttacks();
    return list;
}
