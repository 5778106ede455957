#include "addon-base/tavikcli.h"
#include "platform/core/Error.h"
#include "testsupport/FileSystemLimits.h"
#include "updater/tests/UpdateServerFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct CliResult {
    int code = -1;
    QString out;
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
        r.out = out;
        return r;
    }
    ADD_FAILURE() << "update-check is not registered";
    return {};
}

TEST(UpdateCheckCommandTest, PrintsTheChoiceOrTheStopReason) {
    UpdateServerFixture f;
    f.writeConfig();
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo(
        QStringLiteral("[1.0.0.0]\n1.1.0.0=setup.sh\n1.0.5.0=alt.sh\n[0.9.0.0]\n[1.1.0.0]\n1.2.0.0=sub/"
                       "neu.sh\n[1.2.0.0]\n1.3.0.0=sub\\neu ü.sh\n")
            .toUtf8());
    const QString config = f.programPath() + ".upd";

    const CliResult fromRegistry = runUpdateCheck({"--config", config});
    EXPECT_EQ(fromRegistry.code, 0) << fromRegistry.out.toStdString();
    EXPECT_TRUE(fromRegistry.out.contains("Version auf Server: 1.1.0.0"));
    EXPECT_TRUE(fromRegistry.out.contains("Paket: setup.sh"));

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
    f.publishPackage("setup.sh", f.recordingScript());

    f.publishInfo("[1.0.0.0]\n1.1.0.0=setup.sh\n");
    const CliResult good = runUpdateCheck({"--config", config, "--installed", "1.0.0.0", "--download", dl});
    ASSERT_EQ(good.code, 0) << good.out.toStdString();
    // The last line is the checked package alone.
    const QString path = good.out.trimmed().section('\n', -1);
    EXPECT_EQ(path, QDir::toNativeSeparators(dl + "/setup.sh"));
    QFile package(path);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_EQ(package.readAll(), f.recordingScript());
    EXPECT_EQ(filesIn(dl), (QStringList{"setup.sh", "setup.sh.minisig"}));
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
    for (const Case c :
         {Case{"boese.sh", updater::kBadSignature}, Case{"fehlt.sh", updater::kPackageDownloadFailed},
          Case{"cut/100/5000", updater::kPackageDownloadFailed},
          Case{"cut/2621440/4194304", updater::kPackageDownloadFailed}}) {
        SCOPED_TRACE(c.package);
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

} // namespace
