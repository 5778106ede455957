// The sample server of make-sample-server.sh is what a publisher starts from: it must make a
// server folder that a run accepts, both files signed as the guide says.
#include "addon-base/tavikcli.h"
#include "updater/tests/UpdateServerFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

int runCli(const QStringList& args, QString& out) {
    for (const auto& command : tavik::cli::commands()) {
        if (command.name != "update-check")
            continue;
        QString err;
        QTextStream o(&out), e(&err);
        tavik::cli::Context ctx{o, e, {}};
        const int code = command.run(args, ctx);
        o.flush();
        return code;
    }
    ADD_FAILURE() << "update-check is not registered";
    return -1;
}

TEST(SampleServerTest, MadeFolderIsAcceptedWithBothFilesSigned) {
    UpdateServerFixture f;
    const QString out = f.dir.file("sample");
    QStringList args{QStringLiteral(TAVIK_SOURCE_DIR "/updater/sample/make-sample-server.sh"), out,
                     QString::number(f.server.port())};
#ifdef Q_OS_WIN
    // On Windows the server offers a setup program, named as the build names its own.
    const QString package = QStringLiteral("Tavikorellan-Setup-1.1.0.exe");
    const QString setup = f.dir.file(package);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIK_TEST_SETUP_PROGRAM), setup));
    args << setup << QStringLiteral("1.1.0.0");
#else
    const QString package = QStringLiteral("setup-1.1.0.0.sh");
#endif
    const testsupport::HostToolResult script = testsupport::runHostTool(QStringLiteral("/bin/sh"), args);
    ASSERT_TRUE(script.finished);
    ASSERT_EQ(script.exitCode, 0) << script.err.toStdString();
    // The test server serves the made folder.
    for (QDirIterator it(out + "/server", QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        f.server.putFile(QDir(out + "/server").relativeFilePath(path), file.readAll());
    }
    for (const QString& name : {QStringLiteral("tavikupdate.ini.minisig"), package + ".minisig"})
        EXPECT_TRUE(QFile::exists(out + "/server/tavik/" + name)) << name.toStdString();

    QString text;
    const int code = runCli(
        {"--config", out + "/dizevezod.upd", "--installed", "1.0.5.0", "--download", f.downloadFolder()},
        text);
    ASSERT_EQ(code, 0) << text.toStdString();
    EXPECT_TRUE(text.contains("Version auf Server: 1.1.0.0"));
    EXPECT_TRUE(text.contains(QStringLiteral("unverschlüsselte Verbindung")));
    EXPECT_TRUE(QFile::exists(f.downloadFolder() + '/' + package));
}

} // namespace
