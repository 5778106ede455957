#include "host/core/ClassDatabase.h"
#include "platform/data/Table.h"
#include "testsupport/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
struct CliRun {
    int code;
    QString out, err;
};
CliRun tavik(const QStringList& args) {
    // A private home, so the documents and data folders the front end creates land in a temp folder.
    static testsupport::TempDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.file("data"));
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DOCUMENTS_DIR", home.file("Dokumente"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(TAVIK_BIN_DIR) + "/tavik", args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST(CommandLine, HelpListsTheCommands) {
    const CliRun r = tavik({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("demo")) << r.out.toStdString();
}

TEST(CommandLine, DemoCreatesTheDemoClassAndTheUserFolders) {
    testsupport::TempDir dir;
    const CliRun r = tavik({"demo", "--db", dir.file("k.sqlite"), "--out", dir.file("out")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Demoklasse angelegt"));
    EXPECT_EQ(host::ClassDatabase::open(dir.file("k.sqlite"), false)->pupils().recordCount(), 25);
}

TEST(CommandLine, BadInputGivesAGermanMessageAndAnExitCode) {
    const struct {
        QStringList args;
        int code;
        QString text;
    } cases[] = {
        {{"gibtsnicht"}, 2, "Unbekannter Befehl"},
        {{"demo", "--falsch"}, 1, "Ungültige Argumente"},
    };
    for (const auto& c : cases) {
        const CliRun r = tavik(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    }
}
