// `tavik help --topic N [--index FILE]` run through the front end's command registry.
#include "addon-base/tavikcli.h"
#include "help-viewer/core/HelpIndex.h"
#include "help-viewer/tests/HelpFixture.h"
#include "platform/core/Error.h"
#include "testsupport/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Result {
    int code = -1;
    QString out;
    QString err;
};

Result runHelp(const QStringList& args) {
    const tavik::cli::Command* help = nullptr;
    for (const auto& c : tavik::cli::commands())
        if (c.name == QStringLiteral("help"))
            help = &c;
    if (!help)
        throw std::runtime_error("help command not registered");
    Result r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    tavik::cli::Context ctx{out, err, {}};
    try {
        r.code = help->run(args, ctx);
    } catch (const platform::Error& e) {
        err << e.message();
        r.code = 1;
    }
    out.flush();
    err.flush();
    return r;
}

TEST(HelpCommand, PrintsThePageOfATopic) {
    const QString index = fixtureFile(QStringLiteral("hilfe.idx"));
    struct Case {
        QStringList args;
        int code;
        QString out;
        QString err; // a part of the German message
    };
    const Case cases[] = {
        {{"--topic", "1", "--index", index},
         0,
         nativePath(fixtureFile(QStringLiteral("start.html"))) + "\n",
         {}},
        {{"--topic", "12", "--index", index},
         0,
         nativePath(fixtureFile(QStringLiteral("unter/seite12.html"))) + "\n",
         {}},
        {{"--topic", "7", "--index", index},
         1,
         nativePath(fixtureFile(QStringLiteral("fehlt.html"))) + "\n",
         "fehlt"},
        {{"--topic", "4711", "--index", index}, 1, {}, "Zum Thema 4711 gibt es"},
        {{"--topic", "8", "--index", index}, 1, {}, "keinen Eintrag"},
        {{"--topic", "0", "--index", index}, 1, {}, "keine ganze Zahl größer als 0"},
        {{"--topic", "zwei", "--index", index}, 1, {}, "keine ganze Zahl"},
        {{"--index", index}, 1, {}, "--topic"},
        {{"--topic", "1", "--index", fixtureFile(QStringLiteral("gibtsnicht.idx"))}, 1, {}, "nicht gefunden"},
        {{"--topic", "1", "--index", fixtureFile(QStringLiteral("binaer.idx"))}, 1, {}, "keine Themen"},
        {{"--topic", "1", "--gibts", "x"}, 1, {}, "Ungültige Argumente"},
    };
    for (const auto& c : cases) {
        const Result r = runHelp(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, c.code) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_TRUE(r.err.contains(c.err)) << what << ": " << r.err.toStdString();
    }
}

TEST(HelpCommand, FindsPagesBelowAFolderWithUmlauts) {
    testsupport::TempDir dir;
    const QString folder = makeUmlautHelpFolder(dir);
    const QString index = folder + QStringLiteral("/Hilfeindex.txt");
    const Result r =
        runHelp({QStringLiteral("--topic"), QStringLiteral("2"), QStringLiteral("--index"), index});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, nativePath(folder + QStringLiteral("/Fächer/Noten.html")) + u'\n');
    const Result missing =
        runHelp({QStringLiteral("--topic"), QStringLiteral("3"), QStringLiteral("--index"), index});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(nativePath(index))) << missing.err.toStdString();
}

TEST(HelpCommand, AnOversizedIndexIsRefusedWithItsNameAndTheLimit) {
    testsupport::TempDir dir;
    const QString index = dir.file(QStringLiteral("gross.idx"));
    {
        QFile f(index);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1=start.html\r\n");
        f.write(QByteArray(lxhilfe::kMaxIndexFileBytes, ';'));
    }
    const Result r =
        runHelp({QStringLiteral("--topic"), QStringLiteral("1"), QStringLiteral("--index"), index});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("gross.idx")) && r.err.contains(QStringLiteral("1 MiB")))
        << r.err.toStdString();
}

TEST(HelpCommand, DefaultIndexIsTheInstalledOne) {
    // The test executable lies in bin/ of the build tree, beside share/tavik/help.
    const Result r = runHelp({QStringLiteral("--topic"), QStringLiteral("5")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(nativePath(QStringLiteral("share/tavik/help/csv_import.html"))))
        << r.out.toStdString();
}

} // namespace
