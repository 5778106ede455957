#include "updater/core/FileDownload.h"
#include "updater/core/IniFile.h"
#include "updater/core/PackageName.h"
#include "updater/core/ProxySetting.h"
#include "updater/core/RunState.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/Version.h"

#include <QFileInfo>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace updater;

namespace {

QByteArray utf16le(const QString& text, bool bom) {
    QStringEncoder enc(QStringConverter::Utf16LE);
    return (bom ? QByteArray("\xFF\xFE") : QByteArray()) + QByteArray(enc(text));
}

TEST(VersionTest, SplitVersion) {
    struct Case {
        const char* text;
        VersionNumbers expected;
    };
    const Case cases[] = {
        {"1.2.3.4", {1, 2, 3, 4}},
        {"1.2.3", {0, 0, 0, 0}},
        {"1.2.x.4", {0, 0, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1.2.3.4.x", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},
        {"a.b.c.d", {0, 0, 0, 0}},
        {"1..2.3", {0, 0, 0, 0}},
        {"10.20.30.40", {10, 20, 30, 40}},
        // each part 0 to 65535 in digits only; anything else is no version
        {"65535.0.0.1", {65535, 0, 0, 1}},
        {"0001.02.3.4", {1, 2, 3, 4}},
        {"65536.0.0.1", {0, 0, 0, 0}},
        {"1.2.3.4294967297", {0, 0, 0, 0}},
        {"-1.0.0.0", {0, 0, 0, 0}},
        {"+1.0.0.0", {0, 0, 0, 0}},
        {" 1.0.0.0", {0, 0, 0, 0}},
        {"1.0.0.0 ", {0, 0, 0, 0}},
        {"1.0x1.0.0", {0, 0, 0, 0}},
        {"1.2.3.99999999999999999999", {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitversion(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(VersionTest, IsNewerVersionComparesTheNumbersInOrder) {
    struct Case {
        const char* current;
        const char* candidate;
        bool newer;
    };
    const Case cases[] = {
        {"", "1.0.0.0", true},
        {"", "0.0.0.0", false},
        {"", "1.2.3", false},
        {"1.1.0.0", "1.0.1.0", false}, // a higher later number does not outweigh an earlier one
        {"1.0.1.0", "1.1.0.0", true},
        {"1.0.0.9", "1.0.1.0", true},
        {"2.0.0.0", "1.9.9.9", false},
        {"1.0.0.0", "1.0.0.0", false},
        {"1.0.0.0", "1.0.0.0.7", false},
        {"1.1.0.0", "-1.0.0.0", false},
        {"1.1.0.0", "65536.0.0.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isnewerversion(QString::fromLatin1(c.current), QString::fromLatin1(c.candidate)), c.newer)
            << c.current << " -> " << c.candidate;
}

TEST(VersionTest, CheckVersionsChoosesTheHighestWhateverTheOrder) {
    struct Case {
        const char* ini;
        const char* installed;
        int abstatus;
        const char* version;
        const char* package;
        const char* local;
    };
    const Case cases[] = {
        {"[1.0.0.0]\n1.1.0.0=new.sh\n1.0.1.0=old.sh\n", "1.0.0.0", 0, "1.1.0.0", "new.sh", "/dl/new.sh"},
        {"[1.0.0.0]\n1.0.1.0=old.sh\n1.1.0.0=new.sh\n", "1.0.0.0", 0, "1.1.0.0", "new.sh", "/dl/new.sh"},
        {"[1.0.0.0]\n2.0.0.0=only.sh\n", "1.0.0.0", 0, "2.0.0.0", "only.sh", "/dl/only.sh"},
        // the installed version's section first, last or between others; names without case
        {"[0.9.0.0]\na.b=x\n[1.0.0.0]\n1.1.0.0=a.sh\n[2.0.0.0]\n3.0.0.0=b.sh\n", "1.0.0.0", 0, "1.1.0.0",
         "a.sh", "/dl/a.sh"},
        {"[x]\n1.0.0.1=p\n[V1]\n1.0.0.2=q\n", "v1", 0, "1.0.0.2", "q", "/dl/q"},
        // subfolders and backslashes: stored under the last component
        {"[1.0.0.0]\n1.1.0.0=sub/setup.sh\n", "1.0.0.0", 0, "1.1.0.0", "sub/setup.sh", "/dl/setup.sh"},
        {"[1.0.0.0]\n1.1.0.0=sub\\setup.sh\n", "1.0.0.0", 0, "1.1.0.0", "sub\\setup.sh", "/dl/setup.sh"},
        // keys that are no versions are never chosen
        {"[1.0.0.0]\n1.2.3=a\n1.2.x.4=b\n", "1.0.0.0", 0, "", "", "/dl/"},
        {"[1.0.0.0]\n1.2.3=a\n1.2.3.4.5=b\n", "1.0.0.0", 0, "1.2.3.4.5", "b", "/dl/b"},
        // a negative or too large part does not win over a real version
        {"[1.0.0.0]\n1.1.0.0=setup.sh\n-1.0.0.0=evil.sh\n65536.0.0.0=evil2.sh\n", "1.0.0.0", 0, "1.1.0.0",
         "setup.sh", "/dl/setup.sh"},
        // the first entry of the chosen key counts
        {"[1.0.0.0]\n1.1.0.0=first\n1.1.0.0=second\n", "1.0.0.0", 0, "1.1.0.0", "first", "/dl/first"},
        // never back, never the same again: the highest listed must be newer than the installed
        {"[1.1.0.0]\n1.0.0.0=alt.sh\n", "1.1.0.0", 10, "1.0.0.0", "", ""},
        {"[1.1.0.0]\n1.1.0.0=setup.sh\n", "1.1.0.0", 10, "1.1.0.0", "", ""},
        {"[65535.65535.65535.65535]\n1.0.0.0=alt.sh\n", "65535.65535.65535.65535", 10, "1.0.0.0", "", ""},
        {"[1.1.0.0]\n1.0.0.0=alt.sh\n1.2.0.0=neu.sh\n", "1.1.0.0", 0, "1.2.0.0", "neu.sh", "/dl/neu.sh"},
        {"[1.1.0.0]\n1.2.0.0=neu.sh\n1.0.0.0=alt.sh\n", "1.1.0.0", 0, "1.2.0.0", "neu.sh", "/dl/neu.sh"},
        // stop reasons
        {"", "1.0.0.0", 3, "", "", ""},
        {"kein INI\n", "1.0.0.0", 3, "", "", ""},
        {"[2.0.0.0]\n3.0.0.0=x\n", "1.0.0.0", 4, "", "", ""},
        {"[1.0.0.0]\n1.1.0.0=x\n", "1.0", 4, "", "", ""}, // compared as text, not as versions
        {"[1.0.0.0]\n1.1.0.0=x\n", "", 4, "", "", ""},
        {"[1.0.0.0]\n[2.0.0.0]\n3.0.0.0=x\n", "1.0.0.0", 5, "", "", ""},
        {"[1.0.0.0]\n; nur ein Kommentar\n", "1.0.0.0", 5, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const VersionChoice v =
            checkversions(IniFile::parse(c.ini), QString::fromLatin1(c.installed), "/dl/");
        EXPECT_EQ(v.abstatus, c.abstatus);
        EXPECT_EQ(v.sversion, QString::fromLatin1(c.version));
        EXPECT_EQ(v.serverpatchfile, QString::fromLatin1(c.package));
        EXPECT_EQ(v.localpatchfile, QString::fromLatin1(c.local));
    }
}

TEST(IniFileTest, KeepsFileOrderTrimsAndIgnoresCase) {
    const IniFile ini =
        IniFile::parse("  [ Eins ]  \n b = 2 \na=1\n[zwei]\nx=y=z\n[EINS]\nc=3\nohne Gleich\n");
    EXPECT_EQ(ini.sectionNames(), QStringList({"Eins", "zwei"}));
    EXPECT_TRUE(ini.hasSection("eins"));
    EXPECT_TRUE(ini.hasSection("ZWEI"));
    const auto eins = ini.entries("EINS");
    ASSERT_EQ(eins.size(), 2u); // the repeated section counts once
    EXPECT_EQ(eins[0], IniFile::Entry("b", "2"));
    EXPECT_EQ(eins[1], IniFile::Entry("a", "1"));
    ASSERT_EQ(ini.entries("zwei").size(), 1u);
    EXPECT_EQ(ini.entries("zwei")[0], IniFile::Entry("x", "y=z"));
    EXPECT_TRUE(ini.entries("drei").empty());
}

TEST(IniFileTest, EncodingsAndJunk) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList sections;
    };
    const QString text = QStringLiteral("[1.0.0.0]\r\n1.1.0.0=paket-ä.sh\r\n");
    const Case cases[] = {
        {"utf-8 with bom", "\xEF\xBB\xBF" + text.toUtf8(), {"1.0.0.0"}},
        {"utf-16 with bom", utf16le(text, true), {"1.0.0.0"}},
        {"cp1252", QByteArray("[1.0.0.0]\n1.1.0.0=paket-\xE4.sh\n"), {"1.0.0.0"}},
        {"empty", QByteArray(), {}},
        {"binary", QByteArray("\x00\x01\x02\xFF\xFE\x00[\x00", 8) + QByteArray(5000, '\x9C'), {}},
        {"sections without entries", QByteArray("[a]\n[b]\n"), {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniFile ini = IniFile::parse(c.bytes);
        EXPECT_EQ(ini.sectionNames(), c.sections);
        if (!c.sections.isEmpty() && c.sections.first() == "1.0.0.0") {
            EXPECT_EQ(ini.entries("1.0.0.0").at(0).second, QStringLiteral("paket-ä.sh"));
        }
    }
}

TEST(IniFileTest, Utf16WithoutMarkIsNotUnderstood) {
    // Without a byte-order mark the bytes are read as 8-bit text: the version is not found.
    const QString text = QStringLiteral("[1.0.0.0]\r\n1.1.0.0=paket.sh\r\n");
    EXPECT_EQ(checkversions(IniFile::parse(utf16le(text, false)), "1.0.0.0", "/dl/").abstatus, 4);
}

TEST(IniFileTest, HugeFileIsReadInOnePass) {
    QByteArray big = "[1.0.0.0]\n";
    for (int i = 0; i < 100000; ++i)
        big += "1.0." + QByteArray::number(i / 1000) + "." + QByteArray::number(i % 1000) + "=p" +
               QByteArray::number(i) + "\n";
    const VersionChoice v = checkversions(IniFile::parse(big), "1.0.0.0", "/dl/");
    EXPECT_EQ(v.sversion, "1.0.99.999");
    EXPECT_EQ(v.serverpatchfile, "p99999");
}

TEST(IniFileTest, ManySectionsAreReadInLinearTimeAndTheReadingCanBeStopped) {
    // Each section name is looked up once in a hash: 300,000 sections are one pass. The time
    // itself is measured in bench/updater; here the result and the stop.
    QByteArray many;
    for (int i = 0; i < 300000; ++i)
        many += "[1.0." + QByteArray::number(i / 1000) + "." + QByteArray::number(i % 1000) + "]\nx=y\n";
    many += "[1.0.0.0]\n2.0.0.0=neu.sh\n";
    const IniFile ini = IniFile::parse(many);
    EXPECT_EQ(ini.sectionNames().size(), 300000); // [1.0.0.0] came first; its repeat is skipped
    EXPECT_TRUE(ini.entries("1.0.0.0").front() == IniFile::Entry("x", "y"));
    EXPECT_EQ(ini.entries("1.0.299.999").size(), 1u);

    int asked = 0;
    EXPECT_THROW(IniFile::parse(many, [&] { return ++asked == 3; }), IniFile::Cancelled);
    EXPECT_EQ(asked, 3);
}

TEST(ConfigTest, KeysFlagsAndByteOrderMark) {
    const QByteArray text = "anwendung=Tavikorellan\n"
                            "Registry=Software\\ZADozu\\Tavikorellan\n"
                            "Version =falsch, ein Blank gehört zum Namen\n"
                            "Version=Version\n"
                            "Version=zweite Zeile zählt nicht\n"
                            "URL= 127.0.0.1:8080\n"
                            "Serverpfad=upd\n"
                            "Updateinfo=info.ini\n"
                            "Beendennachstart=wahr\n"
                            "Wartenaufsetup=Wahr \n"
                            "Deletefiles=Wahr\n"
                            "Zeile ohne Gleichheitszeichen\n"
                            "Lesetimeout=abc\n"
                            "Verbindungstimeout=3\n";
    for (const QByteArray& bytes :
         {text, QByteArray("\xEF\xBB\xBF") + text, utf16le(QString::fromUtf8(text), true)}) {
        const UpdConfig c = parseUpdConfig(bytes);
        EXPECT_EQ(c.anwendung, "Tavikorellan");
        EXPECT_EQ(c.registry, "Software\\ZADozu\\Tavikorellan");
        EXPECT_EQ(c.version, "Version");
        EXPECT_EQ(c.url, " 127.0.0.1:8080"); // values are not trimmed
        EXPECT_EQ(c.serverpfad, "upd");
        EXPECT_EQ(c.updateinfo, "info.ini");
        EXPECT_TRUE(c.updatecaption.isEmpty());
        EXPECT_FALSE(c.beendenNachStart);
        EXPECT_FALSE(c.wartenAufSetup);
        EXPECT_TRUE(c.deleteFiles);
        EXPECT_EQ(c.lesetimeout, kDefaultReadTimeout);
        EXPECT_EQ(c.verbindungstimeout, 3);
        EXPECT_TRUE(c.signaturschluessel.isEmpty());
    }
}

TEST(ConfigTest, SeveralKeysNetworkAndBounds) {
    const UpdConfig c = parseUpdConfig("Signaturschluessel=RWQalt\r\nURL=h\r\nSignaturschluessel= RWQneu \r\n"
                                       "Signaturschluessel=\r\nUnverschluesselt=Wahr\r\nHoechstgroesse=10\r\n"
                                       "Mindestrate=0\r\nMindestratezeit=5\r\nHoechstdauer=60\r\n");
    EXPECT_EQ(c.signaturschluessel, (QStringList{"RWQalt", "RWQneu"}));
    EXPECT_TRUE(c.unverschluesselt);
    EXPECT_EQ(c.hoechstgroesse, 10 << 20);
    EXPECT_EQ(c.mindestrate, 0);
    EXPECT_EQ(c.mindestratezeit, 5);
    EXPECT_EQ(c.hoechstdauer, 60);
    // Defaults: https only, 2 GiB, 1 KiB/s over 30 s, 4 hours; invalid values give them too.
    const UpdConfig d = parseUpdConfig("Unverschluesselt=wahr\r\nHoechstgroesse=-1\r\nMindestratezeit=0\r\n");
    EXPECT_FALSE(d.unverschluesselt);
    EXPECT_EQ(d.hoechstgroesse, qint64(2) << 30);
    EXPECT_EQ(d.mindestrate, 1024);
    EXPECT_EQ(d.mindestratezeit, 30);
    EXPECT_EQ(d.hoechstdauer, 4 * 3600);
}

TEST(ConfigTest, FlagsAreTrueOnlyForWahr) {
    struct Case {
        const char* value;
        bool set;
    };
    const Case cases[] = {{"Wahr", true},   {"wahr", false}, {"WAHR", false}, {"Wahr ", false},
                          {" Wahr", false}, {"True", false}, {"1", false},    {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isFlagSet(QString::fromLatin1(c.value)), c.set) << c.value;
}

TEST(ConfigTest, ConfigurationFileIsNamedLikeTheProgram) {
#ifdef Q_OS_WIN
    // Program paths of Windows have a drive (a path without one lies on the current drive) and
    // come in either separator; a user's folder may hold umlauts.
    EXPECT_EQ(configPathFor("C:\\Programme\\Tavikorellan\\dizevezod.exe"),
              "C:/Programme/Tavikorellan/dizevezod.upd");
    EXPECT_EQ(configPathFor("C:/Users/Jürgen/Tavikorellan/kopie.exe"),
              "C:/Users/Jürgen/Tavikorellan/kopie.upd");
#else
    EXPECT_EQ(configPathFor("/opt/tavik/bin/dizevezod"), "/opt/tavik/bin/dizevezod.upd");
    EXPECT_EQ(configPathFor("/opt/tavik/bin/kopie.exe"), "/opt/tavik/bin/kopie.upd");
#endif
}

TEST(ProxySettingTest, Table) {
    struct Case {
        const char* setting;
        int parts;
        bool hasProxy;
        const char* server;
        const char* port;
    };
    const Case cases[] = {
        {"-1,proxy.schule.de,8080", 3, true, "proxy.schule.de", "8080"},
        {"0,proxy.schule.de,8080", 3, false, "proxy.schule.de", "8080"}, // host and port are kept
        {"0,,", 2, false, "", ""},                                       // what OK makes on a first start
        {"-1,proxy,", 2, false, "", ""},                                 // empty port: two parts, no proxy
        {"-1,,8080", 3, true, "", "8080"},                               // empty host: ":8080"
        {"-1,pro,xy,8080", 4, false, "", ""},                            // a comma in the host
        {"", 0, false, "", ""},
        {"1, proxy ,80", 3, true, " proxy ", "80"}, // not trimmed
        {"true,p,1", 3, true, "p", "1"},
        {"False,p,1", 3, false, "p", "1"},
        {"ja,p,1", 3, false, "p", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(splitProxySetting(QString::fromLatin1(c.setting)).size(), c.parts);
        const ProxySetting p = parseProxySetting(QString::fromLatin1(c.setting));
        EXPECT_EQ(p.hasProxy, c.hasProxy);
        EXPECT_EQ(p.server, QString::fromLatin1(c.server));
        EXPECT_EQ(p.port, QString::fromLatin1(c.port));
    }
    EXPECT_EQ(formatProxySetting(true, "h", "1"), "-1,h,1");
    EXPECT_EQ(formatProxySetting(false, "", ""), "0,,");
    EXPECT_EQ(parseProxySetting("-1,,8080").proxyText(), ":8080");
}

TEST(PackageNameTest, Table) {
    struct Case {
        const char* path;
        bool ok;
    };
    const Case cases[] = {
        {"setup.sh", true},     {"sub/setup.sh", true}, {"sub\\setup.sh", true}, {"..", false},
        {".", false},           {"../setup.sh", false}, {"sub/../../x", false},  {"..\\x", false},
        {"/etc/passwd", false}, {"\\x", false},         {"c:setup", false},      {"", false},
        {"sub/", false},        {"a\nb", false},        {"setup..sh", true},     {"..setup", true},
    };
    // The configured name of the update information file follows the same rule.
    for (const Case& c : cases) {
        EXPECT_EQ(!packagePathProblem(QString::fromLatin1(c.path)).has_value(), c.ok) << c.path;
        EXPECT_EQ(!updateInfoNameProblem(QString::fromLatin1(c.path)).has_value(), c.ok) << c.path;
    }
    for (const char* name : {"../../../x.ini", "/tmp/x.ini", "tmp/../../x.ini", "..\\x.ini"})
        EXPECT_TRUE(updateInfoNameProblem(QString::fromLatin1(name))->contains("Updateinformation")) << name;
    EXPECT_TRUE(updateInfoNameProblem(QString())->contains("Updateinfo"));
}

TEST(DownloadAddressTest, SchemeAndJoining) {
    // Without a scheme the address is https, and http only where the configuration allows it.
    EXPECT_EQ(downloadAddress("127.0.0.1:80/base", "upd", "info.ini"),
              "https://127.0.0.1:80/base/upd/info.ini");
    EXPECT_EQ(downloadAddress("127.0.0.1:80/base", "upd", "info.ini", true),
              "http://127.0.0.1:80/base/upd/info.ini");
    EXPECT_EQ(downloadAddress("https://example.org", "upd", "a", true), "https://example.org/upd/a");
    EXPECT_EQ(downloadAddress("http://example.org", "upd", "a"), "http://example.org/upd/a");
    EXPECT_EQ(downloadAddress("host", "", "a"), "https://host//a"); // sent unchanged
    EXPECT_EQ(downloadAddress("host", QStringLiteral("Ordner ä"), "sub\\x y.sh"),
              "https://host/Ordner%20%C3%A4/sub/x%20y.sh");
    // An http address, however it came about, is refused unless allowed.
    EXPECT_TRUE(insecureAddressProblem("http://example.org/upd/a", false)->contains("Unverschluesselt=Wahr"));
    EXPECT_FALSE(insecureAddressProblem("http://example.org/upd/a", true));
    EXPECT_FALSE(insecureAddressProblem("HTTPS://example.org/upd/a", false));
    const struct {
        QString name;
        const char* path;
    } names[] = {
        {"setup-1.1.0.0.sh", "setup-1.1.0.0.sh"},
        {"sub\\setup.sh", "sub/setup.sh"}, // a backslash separates folders on the server too
        {"a\\b/c\\d.sh", "a/b/c/d.sh"},
        {QStringLiteral("mein paket ü.sh"), "mein%20paket%20%C3%BC.sh"},
        {QStringLiteral("€"), "%E2%82%AC"},
        {"a%b?c#d.sh", "a%25b%3Fc%23d.sh"}, // no query, no fragment, no escape of its own
        {"v(1)+x~y_z.sh", "v(1)+x~y_z.sh"},
    };
    for (const auto& n : names)
        EXPECT_EQ(addressPath(n.name), QLatin1String(n.path)) << n.name.toStdString();
    EXPECT_EQ(progressMaximum("10000"), 10000);
    EXPECT_EQ(progressMaximum("999999999"), 999999999);
    EXPECT_EQ(progressMaximum("1000000000"), 0); // more than nine digits
    EXPECT_EQ(progressMaximum("zwölf"), 0);
    EXPECT_EQ(progressMaximum(""), 0);
}

TEST(RunStateTest, LedRuleAndStopTexts) {
    // tag, blinking step, checked now -> checked after the tick
    struct Case {
        int tag, step;
        bool now, after;
    };
    const Case cases[] = {{1, 1, false, true}, {1, 1, true, false}, {2, 1, true, false}, {1, 2, false, true},
                          {3, 2, true, false}, {4, 4, true, false}, {3, 4, false, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ledCheckedAfterTick(c.tag, c.step, c.now), c.after) << c.tag << "/" << c.step;
    EXPECT_EQ(stopReasonText(1), "Laden der Versionsinformationen fehlgeschlagen");
    EXPECT_EQ(stopReasonText(4), QStringLiteral("Für diese Version existieren keine Updates"));
    EXPECT_EQ(stopReasonText(6), QStringLiteral("Das Update ist nicht gültig signiert"));
    EXPECT_TRUE(stopReasonText(0).isEmpty());
    EXPECT_EQ(stopReasonText(kCancelled), QStringLiteral("Download abgebrochen"));
    // Two lines, the second without a stray character in front.
    const QStringList loaded = updateLoadedText().split('\n');
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.at(1), QStringLiteral("Zur Durchführung bitte Update - Button drücken"));
}

TEST(RunStateTest, LedsAfterARunShowTheFailedStepRed) {
    // stop reason, step running at the stop -> LED1..LED4 (true: lime, false: red)
    struct Case {
        int abstatus, running;
        std::array<bool, 4> leds;
    };
    const Case cases[] = {
        {kNoStop, 4, {true, true, true, true}},
        {kInfoDownloadFailed, 2, {true, false, false, false}},
        {kNoSections, 3, {true, true, false, false}},
        {kNoSectionForVersion, 3, {true, true, false, false}},
        {kNoEntriesForVersion, 3, {true, true, false, false}},
        {kPackageDownloadFailed, 4, {true, true, true, false}},
        {kBadSignature, 4, {true, true, true, false}},
        // A cancel belongs to the download that was running.
        {kCancelled, 2, {true, false, false, false}},
        {kCancelled, 4, {true, true, true, false}},
        // The reason names its step whatever step the window was in.
        {kInfoDownloadFailed, 4, {true, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledsAfterRun(c.abstatus, c.running), c.leds) << c.abstatus << "/" << c.running;
}

} // namespace
