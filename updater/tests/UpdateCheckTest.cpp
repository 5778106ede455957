#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "testsupport/FileSystemLimits.h"
#include "updater/core/PackageCheck.h"
#include "updater/tests/Attacks.h"
#include "updater/tests/UpdateServerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct CliResult {
    int code = -1;
    QString out;
    QString err; // the developer's detail of a stop
};

CliResult runUpdateCheck(const QStringList& args) {
    for (const auto& command : tavik::cli::commands()) {
        if (command.name != "update-check")
            continue;
        QString out, err;
        QTextStream o(&out), e(&err);
        tavik::cli::Context ctx{o, e, {}};
        CliResult r;
        r.code = command.run(args, ctx);
        o.flush();
        e.flush();
        r.out = out;
        r.err = err;
        return r;
    }
    ADD_FAILURE() << "update-check is not registered";
    return {};
}

TEST(UpdateCheckCommandTest, PrintsTheChoiceOrTheStopReason) {
    UpdateServerFixture f;
    f.writeConfig();
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo(QStringLiteral("[1.0.0.0]\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX
                                 "\n1.0.5.0=alt.sh\n[0.9.0.0]\n[1.1.0.0]\n1.2.0.0=sub/"
                                 "neu.sh\n[1.2.0.0]\n1.3.0.0=sub\\neu ü.sh\n")
                      .toUtf8());
    const QString config = f.programPath() + ".upd";

    const CliResult fromRegistry = runUpdateCheck({"--config", config});
    EXPECT_EQ(fromRegistry.code, 0) << fromRegistry.out.toStdString();
    EXPECT_TRUE(fromRegistry.out.contains("Version auf Server: 1.1.0.0"));
    EXPECT_TRUE(fromRegistry.out.contains("Paket: setup" TAVIK_TEST_PACKAGE_SUFFIX));

    const CliResult other = runUpdateCheck({"--config", config, "--installed", "1.1.0.0"});
    EXPECT_EQ(other.code, 0);
    EXPECT_TRUE(other.out.contains("Paket: sub/neu.sh"));
    EXPECT_TRUE(other.out.contains(f.server.url("/tavik/sub/neu.sh")));

    const CliResult encoded = runUpdateCheck({"--config", config, "--installed", "1.2.0.0"});
    EXPECT_EQ(encoded.code, 0);
    EXPECT_TRUE(encoded.out.contains(f.server.url("/tavik/sub/neu%20%C3%BC.sh")))
        << encoded.out.toStdString();

    struct Case {
        const char* installed;
        int reason;
    };
    for (const Case c : {Case{"0.9.0.0", 5}, Case{"3.0.0.0", 4}}) {
        const CliResult r = runUpdateCheck({"--config", config, "--installed", c.installed});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.contains(updater::stopReasonText(c.reason))) << r.out.toStdString();
    }

    f.writeConfig({"Updateinfo=fehlt.ini"});
    const CliResult missing = runUpdateCheck({"--config", config});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.contains(updater::stopReasonText(1)));
    EXPECT_TRUE(missing.out.contains("404"));

    f.writeConfig({"Updateinfo=../../update.ini"});
    const qsizetype requestsBefore = f.server.requestLog().size();
    const CliResult outside = runUpdateCheck({"--config", config});
    EXPECT_EQ(outside.code, 1);
    EXPECT_TRUE(outside.out.contains(QStringLiteral("Der Name der Updateinformation")))
        << outside.out.toStdString();
    EXPECT_EQ(f.server.requestLog().size(), requestsBefore); // nothing was asked for

    EXPECT_THROW(runUpdateCheck({"--config", f.dir.file("nirgends.upd")}), platform::Error);
    EXPECT_THROW(runUpdateCheck({}), platform::Error);
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(UpdateCheckCommandTest, DownloadFetchesAndChecksThePackageWithoutStartingIt) {
    UpdateServerFixture f;
    f.writeConfig();
    const QString config = f.programPath() + ".upd";
    const QString dl = f.downloadFolder();
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());

    f.publishInfo("[1.0.0.0]\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX "\n");
    const CliResult good = runUpdateCheck({"--config", config, "--installed", "1.0.0.0", "--download", dl});
    ASSERT_EQ(good.code, 0) << good.out.toStdString() << good.err.toStdString();
    // The last line is the checked package alone.
    const QString path = good.out.trimmed().section('\n', -1);
    EXPECT_EQ(path, QDir::toNativeSeparators(dl + "/setup" TAVIK_TEST_PACKAGE_SUFFIX));
    QFile package(path);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.readAll(), f.recordingScript());
    package.close(); // (Windows deletes no open file)
    EXPECT_EQ(filesIn(dl),
              (QStringList{"setup" TAVIK_TEST_PACKAGE_SUFFIX, "setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig"}));
    EXPECT_TRUE(f.record().isEmpty()); // nothing was started
    QDir(dl).removeRecursively();
    QDir().mkpath(dl);

    // A package that does not match its signature, one the server does not have, one cut off
    // early and one cut off after several blocks were handed to the write and hash threads.
    f.publishPackage("boese.sh", f.recordingScript());
    f.server.putFile("tavik/boese.sh", f.recordingScript() + "rm -rf \"$HOME\"\n");
    struct Case {
        const char* package;
        int reason;
    };
    for (const Case c : {Case{"boese.sh", updater::kBadSignature}, Case{"fehlt.sh", updater::kBadSignature},
                         Case{"cut/100/5000", updater::kPackageDownloadFailed},
                         Case{"cut/2621440/4194304", updater::kPackageDownloadFailed}}) {
        SCOPED_TRACE(c.package);
        if (QByteArray(c.package).startsWith("cut/"))
            f.publishSignatureOnly(c.package, "egal",
                                   UpdateServerFixture::packageComment("1.1.0.0", c.package));
        f.publishInfo("[1.0.0.0]\n1.1.0.0=" + QByteArray(c.package) + "\n");
        const CliResult r = runUpdateCheck({"--config", config, "--installed", "1.0.0.0", "--download", dl});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.contains(updater::stopReasonText(c.reason))) << r.out.toStdString();
        // Nothing under the package's name, no signature, no partial file.
        EXPECT_TRUE(filesIn(dl).isEmpty()) << filesIn(dl).join(',').toStdString();
    }

    EXPECT_THROW(runUpdateCheck({"--config", config, "--download", f.dir.file("nirgends")}), platform::Error);
}

TEST(UpdateCheckCommandTest, WriteFailingInTheMiddleOfThePackageLeavesNothing) {
    // The write thread fails (a file-size limit, as on a full medium) while the hash thread and
    // the receive loop go on: the command stops with the reason and leaves no file behind.
    if (!testsupport::FileSizeLimit::supported())
        GTEST_SKIP() << testsupport::FileSizeLimit::unsupportedReason().toStdString();
    UpdateServerFixture f;
    f.writeConfig();
    const QString dl = f.downloadFolder();
    f.publishPackage("gross.bin", QByteArray(5 << 20, 'p'));
    f.publishInfo("[1.0.0.0]\n1.1.0.0=gross.bin\n");
    CliResult r;
    {
        const testsupport::FileSizeLimit limit(3 << 20);
        r = runUpdateCheck(
            {"--config", f.programPath() + ".upd", "--installed", "1.0.0.0", "--download", dl});
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(updater::stopReasonText(updater::kPackageDownloadFailed)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("gross.bin")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("zu groß"))) << r.out.toStdString();
    EXPECT_TRUE(filesIn(dl).isEmpty()) << filesIn(dl).join(',').toStdString();
}

QStringList downloadArgs(const UpdateServerFixture& f, const QString& installed) {
    return {"--config", f.programPath() + ".upd", "--installed", installed, "--download", f.downloadFolder()};
}

TEST(UpdateCheckCommandTest, GoodRunOverHttpsAndEveryAttackStopsWithItsReason) {
    {
        UpdateServerFixture f(testsupport::HttpTestServer::Tls::TestCa);
        publishGoodServer(f);
        const CliResult good = runUpdateCheck(downloadArgs(f, "1.0.0.0"));
        ASSERT_EQ(good.code, 0) << good.out.toStdString() << good.err.toStdString();
        EXPECT_TRUE(good.out.contains(f.server.url("/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX)))
            << good.out.toStdString();
        EXPECT_TRUE(good.out.startsWith("https://") || good.out.contains("https://127.0.0.1"));
        EXPECT_FALSE(good.out.contains(QStringLiteral("unverschlüsselt")));
    }
    for (const Attack& attack : attacks()) {
        SCOPED_TRACE(attack.name);
        UpdateServerFixture f(attack.tls);
        publishGoodServer(f);
        AttackSetup setup{f, {}, QStringLiteral("1.0.0.0"), nullptr};
        attack.setup(setup);
        f.writeConfig(setup.config);
        const CliResult r = runUpdateCheck(downloadArgs(f, setup.installed));
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(updater::stopReasonText(attack.stop))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(attack.message))) << r.out.toStdString();
        EXPECT_TRUE(filesIn(f.downloadFolder()).isEmpty())
            << filesIn(f.downloadFolder()).join(',').toStdString();
        EXPECT_TRUE(f.record().isEmpty());
    }
}

TEST(UpdateCheckCommandTest, ExistingFilesAndLinksInTheDownloadFolderAreNeverReplaced) {
    UpdateServerFixture f(testsupport::HttpTestServer::Tls::TestCa);
    publishGoodServer(f);
    const QString dl = f.downloadFolder();
    // The teacher's own file of that name, and a link another user could have planted.
    QFile own(dl + "/setup" TAVIK_TEST_PACKAGE_SUFFIX);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("Notenliste");
    own.close();
    QFile::setPermissions(dl + "/setup" TAVIK_TEST_PACKAGE_SUFFIX,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString victim = f.dir.file("klasse.db");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("Klasse 3a");
    v.close();
    ASSERT_TRUE(UpdateServerFixture::plantLink(victim, dl + "/setup (2)" TAVIK_TEST_PACKAGE_SUFFIX));
    // A signature file left alone: the package's name beside it is free, but the pair is not.
    QFile orphan(dl + "/setup (3)" TAVIK_TEST_PACKAGE_SUFFIX ".minisig");
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.write("alt");
    orphan.close();

    const CliResult r = runUpdateCheck(downloadArgs(f, "1.0.0.0"));
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    const QString path = r.out.trimmed().section('\n', -1);
    EXPECT_EQ(path, QDir::toNativeSeparators(dl + "/setup (4)" TAVIK_TEST_PACKAGE_SUFFIX))
        << filesIn(dl).join(',').toStdString();
    QFile own2(dl + "/setup" TAVIK_TEST_PACKAGE_SUFFIX);
    ASSERT_TRUE(own2.open(QIODevice::ReadOnly));
    EXPECT_EQ(own2.readAll(), "Notenliste");
#ifndef Q_OS_WIN // (Windows runs a file by its name's ending, so there it counts as a program anyway)
    EXPECT_FALSE(QFileInfo(dl + "/setup" TAVIK_TEST_PACKAGE_SUFFIX).isExecutable());
#endif
    QFile v2(victim);
    ASSERT_TRUE(v2.open(QIODevice::ReadOnly));
    EXPECT_EQ(v2.readAll(), "Klasse 3a");
    // The link is still there and still leads to the other file.
    QFile link(dl + "/setup (2)" TAVIK_TEST_PACKAGE_SUFFIX);
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    EXPECT_EQ(link.readAll(), "Klasse 3a");
#ifndef Q_OS_WIN // (under Wine the link is one of the file system below, which Windows cannot tell)
    EXPECT_TRUE(QFileInfo(link.fileName()).isSymLink());
#endif
    EXPECT_EQ(filesIn(dl).size(), 5) << filesIn(dl).join(',').toStdString(); // no temporary file left
    EXPECT_TRUE(QFile::exists(dl + "/setup (4)" TAVIK_TEST_PACKAGE_SUFFIX ".minisig"));
    EXPECT_FALSE(QFile::exists(dl + "/setup (3)" TAVIK_TEST_PACKAGE_SUFFIX));
    ASSERT_TRUE(orphan.open(QIODevice::ReadOnly));
    EXPECT_EQ(orphan.readAll(), "alt");
}

TEST(UpdateCheckCommandTest, PackageIs0700AndSignature0600WhateverTheUmask) {
    TAVIK_SKIP_ON_WINDOWS("POSIX file modes; on Windows a new file gets the download folder's access list "
                          "(DownloadTest checks it is not read-only whatever the umask)");
    UpdateServerFixture f(testsupport::HttpTestServer::Tls::TestCa);
    publishGoodServer(f);
    const mode_t before = ::umask(0);
    const CliResult r = runUpdateCheck(downloadArgs(f, "1.0.0.0"));
    ::umask(before);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    struct stat package {
    }, signature{};
    ASSERT_EQ(::stat(QFile::encodeName(f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX).constData(),
                     &package),
              0);
    ASSERT_EQ(
        ::stat(
            QFile::encodeName(f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig").constData(),
            &signature),
        0);
    EXPECT_EQ(package.st_mode & 07777, 0700u);
    EXPECT_EQ(signature.st_mode & 07777, 0600u);
}

TEST(UpdateCheckCommandTest, KeyRotationAcceptsTheOldAndTheNewKey) {
    // During a change of key the configuration lists both; the information is still signed
    // with the old key, the package already with the new one.
    UpdateServerFixture f(testsupport::HttpTestServer::Tls::TestCa);
    publishGoodServer(f);
    const QString newKey = f.otherKeyLine();
    f.sign(f.server.root() + "/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX,
           UpdateServerFixture::packageComment("1.1.0.0", "setup" TAVIK_TEST_PACKAGE_SUFFIX), {}, true);
    f.writeConfig({"Signaturschluessel=" + f.publicKeyLine(), "Signaturschluessel=" + newKey});
    const CliResult both = runUpdateCheck(downloadArgs(f, "1.0.0.0"));
    EXPECT_EQ(both.code, 0) << both.out.toStdString();

    // With the new key alone, the information signed by the old one is refused.
    f.writeConfig({"Signaturschluessel=" + newKey});
    QDir(f.downloadFolder()).removeRecursively();
    QDir().mkpath(f.downloadFolder());
    const CliResult onlyNew = runUpdateCheck(downloadArgs(f, "1.0.0.0"));
    EXPECT_EQ(onlyNew.code, 1);
    EXPECT_TRUE(onlyNew.out.contains(updater::stopReasonText(updater::kBadInfoSignature)))
        << onlyNew.out.toStdString();
}

TEST(UpdateCheckCommandTest, PlainHttpOnlyWithPermissionAndThenSaidSo) {
    UpdateServerFixture f; // plain http; the configuration says "Unverschluesselt=Wahr"
    publishGoodServer(f);
    const CliResult r = runUpdateCheck(downloadArgs(f, "1.0.0.0"));
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Achtung: unverschlüsselte Verbindung")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(f.server.url("/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX)));
}

} // namespace
