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
    env.remove("XDG_RUNTIME_DIR"); // as over ssh or in CI: nothing may be said about it
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.file("data"));
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DOCUMENTS_DIR", home.file("Dokumente"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(TAVIK_BIN_DIR) + "/tavik", args);
    p.waitForFinished(120000);
    return {p.exitCode(), testsupport::programText(p.readAllStandardOutput()),
            testsupport::programText(p.readAllStandardError())};
}
} // namespace

TEST(CommandLine, HelpListsTheCommands) {
    const CliRun r = tavik({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("demo")) << r.out.toStdString();
    // A server's password goes into ~/.pgpass or PGPASSFILE, never into the address.
    for (const char* part : {"~/.pgpass", "PGPASSFILE", "gehört nicht in die Adresse", "sslrootcert"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(part))) << part;
}

TEST(CommandLine, DemoCreatesTheDemoClassAndTheUserFolders) {
    testsupport::TempDir dir;
    const CliRun r = tavik({"demo", "--db", dir.file("k.sqlite"), "--out", dir.file("out")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Demoklasse angelegt"));
    // The only thing on standard error is the report run's check before printing, which names
    // the demo's pupil without marks among others.
    EXPECT_TRUE(r.err.startsWith("Vor dem Druck bitte prüfen (")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("\n- Zoë Lange: keine Noten (Noten und „Versetzt“ bleiben leer)\n"))
        << r.err.toStdString();
    for (const QString& line : r.err.trimmed().split(u'\n').mid(1))
        EXPECT_TRUE(line.startsWith("- ")) << line.toStdString();
    EXPECT_EQ(host::ClassDatabase::open(dir.file("k.sqlite"), false)->pupils().recordCount(), 25);
}

TEST(CommandLine, BadInputGivesAGermanMessageAndAnExitCode) {
    const struct {
        QStringList args;
        int code;
        QString text;
    } cases[] = {
        {{"gibtsnicht"}, 2, "Unbekannter Befehl"},
        {{"demo", "--falsch"}, 2, "Unbekannte Option 'falsch'"},
        {{"csv-export", "--db"}, 2, "Es fehlt der Wert nach"},
    };
    for (const auto& c : cases) {
        const CliRun r = tavik(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    }
}

TEST(CommandLine, EverySubcommandAnswersHelpInGermanAndTheVersionIsShown) {
    const CliRun list = tavik({"--help"});
    QStringList names{"demo"};
    for (const QString& line : list.out.split('\n'))
        if (line.startsWith("  ") && !line.startsWith("   ") && !line.trimmed().startsWith("-") &&
            !line.trimmed().startsWith("BEFEHL"))
            names << line.trimmed().section(' ', 0, 0);
    names.removeDuplicates();
    ASSERT_GE(names.size(), 8) << list.out.toStdString();
    for (const QString& name : names) {
        const CliRun r = tavik({name, "--help"});
        EXPECT_EQ(r.code, 0) << name.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Aufruf: tavik " + name)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("Optionen:")) << name.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    const CliRun version = tavik({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith("tavik 1.")) << version.out.toStdString();
}
