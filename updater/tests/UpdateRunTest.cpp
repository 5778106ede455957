#include "updater/core/UpdateRun.h"

#include "updater/core/Installation.h"
#include "updater/core/PackageStarter.h"
#include "updater/tests/UpdateServerFixture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace updater;

namespace {

const QByteArray kInfo = "[1.0.0.0]\r\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX "\r\n";

// The steps of a run against the fixture's server, downloading in the calling thread as
// `tavik update-check` does.
struct ServerRun {
    explicit ServerRun(const UpdateServerFixture& f, const QString& installed = QStringLiteral("1.0.0.0"))
        : config(readUpdConfig(f.programPath() + ".upd")),
          run(config, installed, [this](const FileRequest& request) {
              return runDownload(downloadJob(config, readInstallation(config).proxy, request), {}, {});
          }) {
        run.prepare(f.tempFolder(), f.downloadFolder());
    }
    // The steps up to the first stop; the result of the last step run.
    StepResult throughPackage() {
        for (auto step : {&UpdateRun::loadInfo, &UpdateRun::checkVersions, &UpdateRun::loadPackage})
            if (StepResult r = (run.*step)(); !r.ok())
                return r;
        return {};
    }

    UpdConfig config;
    UpdateRun run;
};

TEST(UpdateRunTest, StepsLoadCheckCommitAndStartTheSignedPackage) {
    UpdateServerFixture f;
    f.writeConfig({"Wartenaufsetup=Wahr"});
    f.publishInfo(kInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());
    ServerRun r(f);
    const StepResult result = r.throughPackage();
    ASSERT_TRUE(result.ok()) << result.text().toStdString() << " / " << result.detail.toStdString();
    EXPECT_EQ(r.run.localInfoFile(), f.tempFolder() + "/update.ini");
    EXPECT_EQ(r.run.choice().localpatchfile, f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX);
    EXPECT_TRUE(QFileInfo(r.run.choice().localpatchfile).isExecutable());
    EXPECT_TRUE(r.run.checkBeforeStart().ok());
    const auto started = r.run.startPackage(); // waits for its end
    EXPECT_FALSE(started->running());
    EXPECT_EQ(f.record(), "/UPDATE\n");

    // A package changed after the download is refused right before its start.
    QFile package(r.run.choice().localpatchfile);
    ASSERT_TRUE(package.open(QIODevice::Append));
    package.write("echo anders\n");
    package.close();
    const StepResult changed = r.run.checkBeforeStart();
    EXPECT_EQ(changed.stop, kBadSignature);
    EXPECT_FALSE(changed.message.isEmpty());
    EXPECT_TRUE(changed.text().startsWith(stopReasonText(kBadSignature) + '\n'));
}

TEST(UpdateRunTest, LegacySignatureIsCheckedAgainstTheWholeFile) {
    // minisign -l signs the file itself, not its hash; such a package still verifies, and a
    // changed one does not.
    UpdateServerFixture f;
    f.writeConfig();
    f.publishInfo(kInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript(), false);
    f.sign(f.server.root() + "/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX,
           UpdateServerFixture::packageComment("1.1.0.0", "setup" TAVIK_TEST_PACKAGE_SUFFIX), {}, false,
           true);
    const StepResult signedOk = ServerRun(f).throughPackage();
    EXPECT_TRUE(signedOk.ok()) << signedOk.text().toStdString() << " / " << signedOk.detail.toStdString();

    f.server.putFile("tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript() + "echo anders\n");
    QFile::remove(f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX);
    EXPECT_EQ(ServerRun(f).throughPackage().stop, kBadSignature);
    EXPECT_FALSE(QFileInfo::exists(f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX));
}

TEST(UpdateRunTest, EveryStopCarriesItsReasonMessageAndDetail) {
    UpdateServerFixture f;
    f.writeConfig();
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());

    // Nothing published: the server's answer is the message, the address the detail.
    StepResult missing = ServerRun(f).throughPackage();
    EXPECT_EQ(missing.stop, kInfoDownloadFailed);
    EXPECT_TRUE(missing.message.contains("404")) << missing.message.toStdString();
    EXPECT_TRUE(missing.detail.contains("update.ini")) << missing.detail.toStdString();

    // An information file over its limit is refused, not cut.
    f.publishInfo(kInfo + QByteArray(kMaxUpdateInfoBytes, ';'));
    EXPECT_EQ(ServerRun(f).throughPackage().stop, kInfoDownloadFailed);

    f.publishInfo(kInfo);
    EXPECT_EQ(ServerRun(f, QStringLiteral("0.9.0.0")).throughPackage().stop, kNoSectionForVersion);

    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript(), false);
    QFile::remove(f.server.root() + "/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig");
    const StepResult unsigned_ = ServerRun(f).throughPackage();
    EXPECT_EQ(unsigned_.stop, kBadSignature);
    EXPECT_TRUE(unsigned_.message.contains(QStringLiteral("keine Signatur")))
        << unsigned_.message.toStdString();
    EXPECT_FALSE(unsigned_.detail.isEmpty());
    EXPECT_FALSE(
        QFileInfo::exists(f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX)); // never under its name

    f.writeConfig({"Updateinfo=../update.ini"});
    const StepResult outside = ServerRun(f).throughPackage();
    EXPECT_EQ(outside.stop, kInfoDownloadFailed);
    EXPECT_TRUE(outside.message.contains(QStringLiteral("Updateinformation")))
        << outside.message.toStdString();
}

TEST(UpdateRunTest, TheCheckedInformationIsUsedNotAFileSwappedInLater) {
    UpdateServerFixture f;
    f.writeConfig();
    f.publishInfo(kInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());
    ServerRun r(f);
    ASSERT_TRUE(r.run.loadInfo().ok());
    // Someone replaces the local copy after its check: the choice still comes from what was
    // checked.
    QFile local(r.run.localInfoFile());
    ASSERT_TRUE(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
    local.write("[1.0.0.0]\r\n9.0.0.0=boese.sh\r\n");
    local.close();
    ASSERT_TRUE(r.run.checkVersions().ok());
    EXPECT_EQ(r.run.choice().sversion, "1.1.0.0");
    EXPECT_EQ(r.run.choice().serverpatchfile, "setup" TAVIK_TEST_PACKAGE_SUFFIX);
}

TEST(UpdateRunTest, ReadingALargeInformationFileCanBeStopped) {
    UpdateServerFixture f;
    f.writeConfig();
    QByteArray many = kInfo;
    for (int i = 0; i < 20000; ++i)
        many += "[2." + QByteArray::number(i) + ".0.0]\r\n3.0.0.0=x\r\n";
    f.publishInfo(many);
    ServerRun r(f);
    ASSERT_TRUE(r.run.loadInfo().ok());
    bool stop = true;
    r.run.setCancelCheck([&] { return stop; });
    EXPECT_EQ(r.run.checkVersions().stop, kCancelled);
    stop = false;
    EXPECT_TRUE(r.run.checkVersions().ok());
}

} // namespace
