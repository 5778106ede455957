// `tavik csv-export` and `tavik csv-import` as a user runs them.
#include "csv-exchange/tests/CsvTestData.h"
#include "testsupport/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

CliRun tavik(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVIK_BIN_DIR "/tavik"), args);
    CliRun r;
    if (!p.waitForFinished(20000)) {
        ADD_FAILURE() << "tavik did not finish";
        return r;
    }
    r.code = p.exitCode();
    r.out = testsupport::programText(p.readAllStandardOutput());
    r.err = testsupport::programText(p.readAllStandardError());
    return r;
}

class CsvCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        csvtest::useGermanLocale();
        host::createDemoClass(demo);
        host::ClassDatabase::open(target, true); // an empty class to import into
    }
    testsupport::TempDir dir;
    QString demo = dir.file("demo.sqlite");
    QString target = dir.file("ziel.sqlite");
};

TEST_F(CsvCommandLine, RoundTripWithUtf8KeepsEveryValueOfTheDemoClass) {
    const QString file = dir.file("klasse.csv");
    const struct {
        QStringList exportArgs;
        QStringList importArgs;
    } cases[] = {
        {{"--utf8"}, {}},
        {{"--utf8", "--quote", "--separator", ","}, {"--quoted", "--separator", ","}},
        {{"--utf8", "--code", "124"}, {"--separator", "|"}},
        {{"--utf8", "--code", "9"}, {"--code", "9"}},
    };
    for (const auto& c : cases) {
        QFile::remove(target);
        host::ClassDatabase::open(target, true);
        CliRun e = tavik(QStringList{"csv-export", "--db", demo, "--out", file} + c.exportArgs);
        ASSERT_EQ(e.code, 0) << e.err.toStdString();
        EXPECT_TRUE(e.out.contains(QStringLiteral("25 Datensätze"))) << e.out.toStdString();
        EXPECT_TRUE(e.err.isEmpty() || !e.err.contains(QStringLiteral("Warnung"))) << e.err.toStdString();
        CliRun i = tavik(QStringList{"csv-import", "--db", target, "--in", file, "--auto"} + c.importArgs);
        ASSERT_EQ(i.code, 0) << i.err.toStdString();
        EXPECT_TRUE(i.out.contains(QStringLiteral("25 Datensätze angefügt"))) << i.out.toStdString();

        auto source = host::ClassDatabase::open(demo, false);
        auto copy = host::ClassDatabase::open(target, false);
        const QList<QStringList> expected = csvtest::rows(source->pupils());
        const QList<QStringList> got = csvtest::rows(copy->pupils());
        EXPECT_EQ(got, expected);
        ASSERT_EQ(got.size(), 25);
        EXPECT_EQ(got[4][1], QStringLiteral("Łukasz"));
        EXPECT_EQ(got[5][1], QStringLiteral("Şükrü"));
        EXPECT_EQ(got[24][13], QStringLiteral("Erste Zeile\nZweite Zeile"));
    }
}

TEST_F(CsvCommandLine, AnsiWarnsAndMapPairsByHand) {
    const QString file = dir.file("ansi.csv");
    CliRun e = tavik({"csv-export", "--db", demo, "--out", file});
    ASSERT_EQ(e.code, 0);
    EXPECT_TRUE(e.err.contains(QStringLiteral("Warnung: 5 Zeichen"))) << e.err.toStdString();
    CliRun i = tavik({"csv-import", "--db", target, "--in", file, "--map", "Name=Name, Vorname = vorname"});
    ASSERT_EQ(i.code, 0) << i.err.toStdString();
    EXPECT_TRUE(i.out.contains(QStringLiteral("ANSI"))) << i.out.toStdString();
    auto copy = host::ClassDatabase::open(target, false);
    const QList<QStringList> got = csvtest::rows(copy->pupils());
    ASSERT_EQ(got.size(), 25);
    EXPECT_EQ(got[2][0], QStringLiteral("Müller"));
    EXPECT_EQ(got[4][1], QStringLiteral("?ukasz"));
    EXPECT_EQ(got[2][6], QString()); // Ort was not paired
}

TEST_F(CsvCommandLine, BadInputGivesAClearMessageAndChangesNothing) {
    csvtest::writeBytes(dir.file("datei"), "x");
    csvtest::writeBytes(dir.file("leer.csv"), "");
    csvtest::writeBytes(dir.file("bin.csv"), QByteArray("\x7F"
                                                        "ELF\x02\x01\x01\0\0\0",
                                                        10));
    csvtest::writeBytes(dir.file("kopf.csv"), "Name;Vorname;\r\n");
    // A device, no file: on Windows a device name that every folder holds.
#ifdef Q_OS_WIN
    const QString device = dir.file("nul.csv");
#else
    const QString device = QStringLiteral("/dev/full");
#endif
    const struct {
        QStringList args;
        int code;
        const char* words;
    } cases[] = {
        {{"csv-export", "--db", demo, "--out", device}, 1, "keine gewöhnliche Datei"},
        {{"csv-export", "--db", demo, "--out", dir.file("datei/x.csv")}, 1, "kann nicht angelegt werden"},
        {{"csv-export", "--db", demo, "--out", dir.file("x.csv"), "--code", "34"}, 1, "Anführungszeichen"},
        {{"csv-export", "--db", demo, "--out", dir.file("x.csv"), "--separator", ";;"},
         1,
         "genau ein Zeichen"},
        {{"csv-import", "--db", target, "--in", dir.path(), "--auto"}, 1, "Ordner"},
        {{"csv-import", "--db", target, "--in", dir.file("leer.csv"), "--auto"}, 1, "leer"},
        {{"csv-import", "--db", target, "--in", dir.file("bin.csv"), "--auto"}, 1, "keine Textdatei"},
        {{"csv-import", "--db", target, "--in", dir.file("kopf.csv"), "--auto"}, 0, "0 Datensätze angefügt"},
        {{"csv-import", "--db", target, "--in", dir.file("kopf.csv")}, 1, "--auto"},
        {{"csv-import", "--db", target, "--in", dir.file("kopf.csv"), "--map", "Name=Nummer"}, 1, "Nummer"},
    };
    for (const auto& c : cases) {
        const CliRun r = tavik(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.words)))
            << c.args.join(' ').toStdString() << ": " << (r.out + r.err).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("x.csv")));
    auto copy = host::ClassDatabase::open(target, false);
    EXPECT_EQ(copy->pupils().recordCount(), 0);
}

} // namespace

// One record is one "Datensatz"; --auto pairs a school office's headings (Nachname, Straße).
TEST_F(CsvCommandLine, OneRecordIsCountedInTheSingularAndOfficeHeadingsPair) {
    csvtest::writeBytes(dir.file("eins.csv"), "Nachname;Vorname;Stra\xDF"
                                              "e\r\nB\xE4"
                                              "cker;Lena;Hauptstra\xDF"
                                              "e 3\r\n");
    const CliRun r = tavik({"csv-import", "--db", target, "--in", dir.file("eins.csv"), "--auto"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("1 Datensatz angefügt."))) << r.out.toStdString();
    auto copy = host::ClassDatabase::open(target, false);
    ASSERT_EQ(copy->pupils().recordCount(), 1);
    copy->pupils().first();
    EXPECT_EQ(copy->pupils().fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Bäcker"));
    EXPECT_EQ(copy->pupils().fieldByName(QStringLiteral("Strasse")).asString(),
              QStringLiteral("Hauptstraße 3"));
}
