#include "testsupport/gui/GuiTestBase.h"
#include "updater/ALed.h"
#include "updater/automain.h"
#include "updater/autoproxy.h"
#include "updater/core/RunState.h"
#include "updater/tests/Attacks.h"
#include "updater/tests/UpdateServerFixture.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using updater::RunState;

namespace {

using testsupport::child;
using testsupport::clickCheckBox;
using testsupport::typeInto;

// The updater's window on a server folder and an installation of the test's own.
class UpdaterWindowTest : public testsupport::GuiTestBase {};

QString info(const TFmain& w) {
    return child<QLabel>(&w, "Info")->text();
}
QString infoFirstLine(const TFmain& w) {
    return info(w).section('\n', 0, 0);
}
QColor infoColor(const TFmain& w) {
    return child<QLabel>(&w, "Info")->palette().color(QPalette::WindowText);
}

std::array<bool, 4> leds(const TFmain& w) {
    return {child<TALed>(&w, "LED1")->checked(), child<TALed>(&w, "LED2")->checked(),
            child<TALed>(&w, "LED3")->checked(), child<TALed>(&w, "LED4")->checked()};
}
constexpr std::array<bool, 4> kAllOn{true, true, true, true};
constexpr std::array<bool, 4> kAllOff{false, false, false, false};
const QColor kSuccessColor = Qt::darkGreen;
const QColor kFailureColor = Qt::red;

// The LEDs after a run that stopped: the failed step red, the steps before it lime, the later
// ones red.
std::array<bool, 4> ledsAfterStop(int abstatus) {
    switch (abstatus) {
    case updater::kInfoDownloadFailed:
    case updater::kBadInfoSignature:
    case updater::kInfoOutdated:
        return {true, false, false, false};
    case updater::kNoNewerVersion:
    case updater::kNoSections:
    case updater::kNoSectionForVersion:
    case updater::kNoEntriesForVersion:
        return {true, true, false, false};
    case updater::kPackageDownloadFailed:
    case updater::kBadSignature:
        return {true, true, true, false};
    default:
        ADD_FAILURE() << "no LEDs listed for stop reason " << abstatus;
        return kAllOff;
    }
}

void click(const TFmain& w, const char* name) {
    testsupport::click(child<QPushButton>(&w, name));
}
bool shown(const TFmain& w, const char* name) {
    return !child<QWidget>(&w, name)->isHidden();
}

QStringList downloads(const UpdateServerFixture& f) {
    return QDir(f.downloadFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

const QByteArray kInfo = "[1.0.0.0]\r\n1.0.1.0=alt.sh\r\n1.1.0.0=setup" TAVIK_TEST_PACKAGE_SUFFIX
                         "\r\n1.0.2.0=mittel.sh\r\n[2.0.0.0]\r\n";

// A server folder and installation ready for a run that succeeds.
void publishGoodRun(UpdateServerFixture& f, const QStringList& extraConfig = {}) {
    f.writeConfig(extraConfig);
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo(kInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());
}

TEST_F(UpdaterWindowTest, WholeRunReachesUpdateLoadedAndUpdateStartsThePackage) {
    UpdateServerFixture f;
    publishGoodRun(f, {"Wartenaufsetup=Wahr"});
    TFmain w(f.environment());
    EXPECT_EQ(w.state(), RunState::Ready);
    EXPECT_EQ(w.windowTitle(), "Tavikorellan aktualisieren");
    EXPECT_EQ(child<QLabel>(&w, "AppName")->text(), "Tavikorellan");
    EXPECT_EQ(child<QLabel>(&w, "Lversion")->text(), "1.0.0.0");
    EXPECT_EQ(child<QLabel>(&w, "Sversion")->text(), "Unbekannt");
    EXPECT_EQ(leds(w), kAllOff);
    EXPECT_FALSE(shown(w, "Updbtn"));

    click(w, "Startbtn");
    ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
    EXPECT_EQ(w.abstatus(), 0);
    EXPECT_EQ(info(w), updater::updateLoadedText());
    EXPECT_FALSE(info(w).section('\n', 1).startsWith(' '));
    EXPECT_FALSE(info(w).contains('\r'));
    EXPECT_EQ(infoColor(w), kSuccessColor);                      // red is for failures only
    EXPECT_EQ(child<QLabel>(&w, "Sversion")->text(), "1.1.0.0"); // the highest, not the last
    EXPECT_EQ(leds(w), kAllOn);
    EXPECT_FALSE(shown(w, "Startbtn"));
    EXPECT_TRUE(shown(w, "Updbtn"));
    EXPECT_TRUE(child<QPushButton>(&w, "Closebtn")->isEnabled());
    EXPECT_EQ(w.Localpatchfile(), f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX);
    EXPECT_TRUE(QFileInfo(w.Localpatchfile()).isExecutable());
    // The information lies in a new folder of the user's own inside the temporary folder.
    EXPECT_EQ(w.Localupdfile(), w.privateFolder() + "/update.ini");
    EXPECT_EQ(QFileInfo(w.privateFolder()).absolutePath(), QFileInfo(f.tempFolder()).absoluteFilePath());
#ifdef Q_OS_WIN
    // Its own access list, not inherited, lets the user alone in.
    // (Wine keeps no list of its own: it turns it into the mode bits of the folder and back,
    // with the system added and without the protection from inheritance.)
    EXPECT_TRUE(QRegularExpression("^D:P?(\\(A;OICI;FA;;;(SY|" + UpdateServerFixture::userSid() + ")\\))+$")
                    .match(UpdateServerFixture::accessListOf(w.privateFolder()))
                    .hasMatch())
        << UpdateServerFixture::accessListOf(w.privateFolder()).toStdString();
#else
    EXPECT_EQ(QFileInfo(w.privateFolder()).permissions() & 0x0777, QFileDevice::Permissions(0x0700 & 0x0777));
#endif
    // The request carried the agent name and the no-cache pragma.
    EXPECT_TRUE(f.server.requestLog().contains("/tavik/update.ini pragma=no-cache agent=Autoupdate"));

    click(w, "Updbtn");
    EXPECT_EQ(w.state(), RunState::UpdateStarted);
    EXPECT_EQ(info(w), "Update ausgeführt");
    EXPECT_EQ(infoColor(w), kSuccessColor);
    EXPECT_EQ(f.record(), "/UPDATE\n");
    // It can be pressed again and starts the package again.
    QFile::remove(f.recordFile());
    click(w, "Updbtn");
    EXPECT_EQ(f.record(), "/UPDATE\n");
    EXPECT_TRUE(shown(w, "Updbtn"));
}

TEST_F(UpdaterWindowTest, NamedProxyFromTheRegistryCarriesBothDownloads) {
    UpdateServerFixture f;
    publishGoodRun(f);
    testsupport::HttpTestServer proxy;
    // The proxy answers from its own folder: give it the same server folder.
    for (const char* name : {"update.ini", "update.ini.minisig", "setup" TAVIK_TEST_PACKAGE_SUFFIX,
                             "setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig"}) {
        QFile src(f.server.root() + "/tavik/" + name);
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        proxy.putFile(QStringLiteral("tavik/") + name, src.readAll());
    }
    f.setRegistryValue("Proxyserver", "-1,127.0.0.1," + QString::number(proxy.port()));
    TFmain w(f.environment());
    click(w, "Startbtn");
    ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
    EXPECT_EQ(proxy.proxyLog().size(), 4); // information, package and their signatures
    EXPECT_TRUE(f.server.requestLog().isEmpty());
}

struct StopCase {
    const char* name;
    QStringList config;
    std::optional<QByteArray> info = kInfo;
    const char* installed = "1.0.0.0";
    enum Package { Signed, Unsigned, Tampered, Missing } package = Signed;
    int abstatus;
    // A package path the test server makes up; only its signature is published.
    const char* specialPackage = nullptr;
};

void runStopCase(const StopCase& c) {
    SCOPED_TRACE(c.name);
    UpdateServerFixture f;
    f.writeConfig(c.config);
    if (c.installed)
        f.setRegistryValue("Version", QString::fromLatin1(c.installed));
    if (c.info)
        f.publishInfo(*c.info);
    if (c.package != StopCase::Missing)
        f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript(),
                         c.package != StopCase::Unsigned);
    if (c.package == StopCase::Tampered)
        f.server.putFile("tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript() + "rm -rf \"$HOME\"\n");
    if (c.specialPackage)
        f.publishSignatureOnly(c.specialPackage, "egal",
                               UpdateServerFixture::packageComment("1.1.0.0", c.specialPackage));
    TFmain w(f.environment());
    click(w, "Startbtn");
    EXPECT_EQ(w.state(), RunState::RunFailed);
    EXPECT_EQ(w.abstatus(), c.abstatus);
    EXPECT_EQ(infoFirstLine(w), updater::stopReasonText(c.abstatus));
    EXPECT_EQ(infoColor(w), kFailureColor);
    EXPECT_EQ(leds(w), ledsAfterStop(c.abstatus));
    EXPECT_TRUE(shown(w, "Startbtn"));
    EXPECT_TRUE(child<QPushButton>(&w, "Startbtn")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&w, "Konfbtn")->isEnabled());
    EXPECT_FALSE(shown(w, "Updbtn"));
    // Nothing unchecked lies under the package's name, and nothing was started.
    EXPECT_FALSE(downloads(f).contains("setup" TAVIK_TEST_PACKAGE_SUFFIX))
        << downloads(f).join(',').toStdString();
    EXPECT_TRUE(f.record().isEmpty());
    if (c.abstatus == 1) {
        EXPECT_EQ(child<QLabel>(&w, "Sversion")->text(), "Unbekannt");
    }
}

TEST_F(UpdaterWindowTest, EveryStopReasonShowsItsText) {
    const StopCase cases[] = {
        {"refused", {"URL=127.0.0.1:1"}, kInfo, "1.0.0.0", StopCase::Signed, 1},
        {"info 404", {}, std::nullopt, "1.0.0.0", StopCase::Signed, 1},
        {"info 500", {"Serverpfad=status", "Updateinfo=500"}, kInfo, "1.0.0.0", StopCase::Signed, 1},
        {"info cut", {"Serverpfad=cut/10", "Updateinfo=100"}, kInfo, "1.0.0.0", StopCase::Signed, 1},
        {"info huge", {}, QByteArray(5 << 20, '['), "1.0.0.0", StopCase::Signed, 1},
        {"info empty", {}, QByteArray(), "1.0.0.0", StopCase::Signed, 3},
        {"info binary",
         {},
         QByteArray("\x7F"
                    "ELF\x02\x01\x01\x00\x00\x00",
                    10) +
             QByteArray(3000, '\xEE'),
         "1.0.0.0",
         StopCase::Signed,
         3},
        {"no section", {}, QByteArray("[0.9.0.0]\n1.0.0.0=a.sh\n"), "1.0.0.0", StopCase::Signed, 4},
        {"no registry key", {}, kInfo, nullptr, StopCase::Signed, 4},
        {"empty section",
         {},
         QByteArray("[1.0.0.0]\n[2.0.0.0]\n3.0.0.0=x\n"),
         "1.0.0.0",
         StopCase::Signed,
         5},
        {"package missing", {}, kInfo, "1.0.0.0", StopCase::Missing, 6}, // its signature is asked for first
        {"package ..", {}, QByteArray("[1.0.0.0]\n1.1.0.0=..\n"), "1.0.0.0", StopCase::Signed, 2},
        {"package ../",
         {},
         QByteArray("[1.0.0.0]\n1.1.0.0=../setup" TAVIK_TEST_PACKAGE_SUFFIX "\n"),
         "1.0.0.0",
         StopCase::Signed,
         2},
        {"package cut",
         {},
         QByteArray("[1.0.0.0]\n1.1.0.0=cut/100/1000\n"),
         "1.0.0.0",
         StopCase::Signed,
         2,
         "cut/100/1000"},
        {"no version key",
         {},
         QByteArray("[1.0.0.0]\n1.1=setup" TAVIK_TEST_PACKAGE_SUFFIX "\n"),
         "1.0.0.0",
         StopCase::Signed,
         2},
        {"unsigned", {}, kInfo, "1.0.0.0", StopCase::Unsigned, 6},
        {"tampered", {}, kInfo, "1.0.0.0", StopCase::Tampered, 6},
        // The update information is checked first, with the same keys.
        {"no key configured", {"Signaturschluessel="}, kInfo, "1.0.0.0", StopCase::Signed, 8},
        {"invalid key", {"Signaturschluessel=AAAA"}, kInfo, "1.0.0.0", StopCase::Signed, 8},
    };
    for (const StopCase& c : cases)
        runStopCase(c);
}

TEST_F(UpdaterWindowTest, NamesBecomeServerPathsAndOnlyRealVersionsAreChosen) {
    UpdateServerFixture f;
    // The information file in a subfolder, named with a backslash; the package in a subfolder
    // with a blank and an umlaut in its name; version keys with a sign or out of range.
    f.writeConfig({"Updateinfo=info\\update.ini", "Wartenaufsetup=Wahr"});
    f.setRegistryValue("Version", "1.0.0.0");
    f.server.putFile(
        "tavik/info/update.ini",
        QStringLiteral("[1.0.0.0]\r\n-1.0.0.0=evil.sh\r\n1.1.0.0=sub\\mein paket ü" TAVIK_TEST_PACKAGE_SUFFIX
                       "\r\n"
                       "65536.0.0.0=evil.sh\r\n")
            .toUtf8());
    f.sign(f.server.root() + "/tavik/info/update.ini",
           "Anwendung=Tavikorellan;Datei=info/update.ini;Zeit=" +
               QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    f.publishPackage(QStringLiteral("sub/mein paket ü" TAVIK_TEST_PACKAGE_SUFFIX), f.recordingScript());
    TFmain w(f.environment());
    click(w, "Startbtn");
    ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
    EXPECT_EQ(child<QLabel>(&w, "Sversion")->text(), "1.1.0.0");
    EXPECT_EQ(w.Localupdfile(), w.privateFolder() + "/update.ini");
    EXPECT_EQ(w.Localpatchfile(),
              f.downloadFolder() + QStringLiteral("/mein paket ü" TAVIK_TEST_PACKAGE_SUFFIX));
    const QStringList requests = f.server.requestLog();
    EXPECT_TRUE(requests.contains("/tavik/info/update.ini pragma=no-cache agent=Autoupdate"))
        << requests.join('\n').toStdString();
    EXPECT_TRUE(requests.contains("/tavik/sub/mein%20paket%20%C3%BC" TAVIK_TEST_PACKAGE_SUFFIX
                                  " pragma=no-cache agent=Autoupdate"))
        << requests.join('\n').toStdString();
    click(w, "Updbtn");
    EXPECT_EQ(f.record(), "/UPDATE\n");
}

TEST_F(UpdaterWindowTest, UpdateInfoNameOutsideTheTemporaryFolderIsRefused) {
    UpdateServerFixture f;
    // Files the names would reach: beside the temporary folder, and by an absolute path.
    const QString beside = f.dir.file("wertvoll.ini");
    const QString absolute = f.dir.file("absolut.ini");
    for (const QString& name :
         {QStringLiteral("../wertvoll.ini"), QStringLiteral("../../../x.ini"), absolute}) {
        SCOPED_TRACE(name.toStdString());
        for (const QString& victim : {beside, absolute}) {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::WriteOnly | QIODevice::Truncate));
            v.write("wertvoll");
        }
        f.server.putFile("wertvoll.ini", kInfo);
        f.writeConfig({"Updateinfo=" + name, "Deletefiles=Wahr"});
        f.setRegistryValue("Version", "1.0.0.0");
        TFmain w(f.environment());
        click(w, "Startbtn");
        EXPECT_EQ(w.abstatus(), updater::kInfoDownloadFailed);
        EXPECT_TRUE(info(w).contains(QStringLiteral("Der Name der Updateinformation")))
            << info(w).toStdString();
        EXPECT_TRUE(w.close());
        for (const QString& victim : {beside, absolute}) {
            QFile v(victim);
            ASSERT_TRUE(v.open(QIODevice::ReadOnly)) << victim.toStdString();
            EXPECT_EQ(v.readAll(), "wertvoll");
        }
    }
}

TEST_F(UpdaterWindowTest, DeleteFilesLeavesAPackageThatIsStillRunning) {
    for (const bool waitForSetup : {false, true}) {
        SCOPED_TRACE(waitForSetup ? "Wartenaufsetup" : "ohne Warten");
        UpdateServerFixture f;
        f.writeConfig({"Deletefiles=Wahr", waitForSetup ? "Wartenaufsetup=Wahr" : "Wartenaufsetup="});
        f.setRegistryValue("Version", "1.0.0.0");
        f.publishInfo(kInfo);
        // A package that runs until the test lets it go (or, when waited for, ends at once).
        const QString go = f.dir.file("weiter");
        f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX,
                         f.recordingScript() +
                             (waitForSetup ? QByteArray() : UpdateServerFixture::waitingFor(go)));
        TFmain w(f.environment());
        click(w, "Startbtn");
        ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
        const QString package = w.Localpatchfile();
        click(w, "Updbtn");
        ASSERT_TRUE(testsupport::waitUntil([&] { return !f.record().isEmpty(); }));
        EXPECT_EQ(w.packageRunning(), !waitForSetup);

        QString told;
        if (!waitForSetup)
            whenModal(QStringLiteral("Meldung"), [&](QWidget* shown) {
                auto* box = qobject_cast<QMessageBox*>(shown);
                ASSERT_NE(box, nullptr);
                told = box->text();
                testsupport::click(box->button(QMessageBox::Ok));
            });
        const QString localInfo = w.Localupdfile();
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(QFile::exists(localInfo));
        EXPECT_FALSE(QFileInfo::exists(w.privateFolder()));
        if (waitForSetup) {
            EXPECT_FALSE(QFile::exists(package));
            EXPECT_FALSE(QFile::exists(package + ".minisig"));
        } else {
            EXPECT_TRUE(QFile::exists(package));
            EXPECT_TRUE(told.contains(QStringLiteral("läuft noch"))) << told.toStdString();
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(package))) << told.toStdString();
            QFile(go).open(QIODevice::WriteOnly);
            EXPECT_TRUE(testsupport::waitUntil([&] { return !w.packageRunning(); }));
        }
    }
}

TEST_F(UpdaterWindowTest, SignatureOfAnotherKeyIsRefused) {
    UpdateServerFixture f;
    publishGoodRun(f);
    f.otherKeyLine();
    f.sign(f.server.root() + "/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX,
           UpdateServerFixture::packageComment("1.1.0.0", "setup" TAVIK_TEST_PACKAGE_SUFFIX), {}, true);
    TFmain w(f.environment());
    click(w, "Startbtn");
    EXPECT_EQ(w.abstatus(), updater::kBadSignature);
    EXPECT_TRUE(info(w).contains(QStringLiteral("anderen Schlüssel"))) << info(w).toStdString();
    EXPECT_FALSE(downloads(f).contains("setup" TAVIK_TEST_PACKAGE_SUFFIX));
}

TEST_F(UpdaterWindowTest, StalledServerEndsTheRunAndTheLedsFollowTheRule) {
    UpdateServerFixture f;
    // Two seconds of silence give the 500 ms LED timer a few ticks.
    publishGoodRun(f, {"Serverpfad=stall", "Lesetimeout=2"});
    TFmain w(f.environment());
    EXPECT_EQ(leds(w), kAllOff);
    // Sample the lamps after every tick of the window's LED timer.
    auto* timer = w.findChild<QTimer*>("LEDtimer");
    ASSERT_NE(timer, nullptr);
    std::vector<std::pair<int, std::array<bool, 4>>> samples;
    QObject::connect(timer, &QTimer::timeout, &w, [&] { samples.emplace_back(w.ledshouldblink(), leds(w)); });
    // Closing through the frame is refused while the run waits for the server.
    bool closedDuringRun = true;
    QTimer::singleShot(300, &w, [&] { closedDuringRun = w.close(); });
    w.show();
    click(w, "Startbtn");
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.abstatus(), updater::kInfoDownloadFailed);
    ASSERT_GE(samples.size(), 3u);
    bool sawOn = false, sawOff = false;
    for (const auto& [step, s] : samples) {
        ASSERT_EQ(step, 2);
        EXPECT_TRUE(s[0]);  // finished step: lime
        EXPECT_FALSE(s[2]); // later steps: red
        EXPECT_FALSE(s[3]);
        (s[1] ? sawOn : sawOff) = true;
    }
    EXPECT_TRUE(sawOn && sawOff) << "LED2 did not blink";
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(leds(w), ledsAfterStop(updater::kInfoDownloadFailed));
    for (const char* name : {"LED1", "LED2", "LED3", "LED4"})
        EXPECT_FALSE(child<TALed>(&w, name)->blink());
    // After the run the window closes.
    EXPECT_TRUE(w.close());
}

TEST_F(UpdaterWindowTest, StalledPackageDownloadStopsWithReasonTwo) {
    UpdateServerFixture f;
    f.writeConfig();
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo("[1.0.0.0]\n1.1.0.0=stallbody/3000\n");
    f.publishSignatureOnly("stallbody/3000", "egal",
                           UpdateServerFixture::packageComment("1.1.0.0", "stallbody/3000"));
    TFmain w(f.environment());
    click(w, "Startbtn");
    EXPECT_EQ(w.abstatus(), updater::kPackageDownloadFailed);
    EXPECT_TRUE(info(w).contains(QStringLiteral("Zeitüberschreitung"))) << info(w).toStdString();
    EXPECT_TRUE(downloads(f).isEmpty()) << downloads(f).join(',').toStdString();
    // A second run starts again from the beginning.
    f.publishInfo(kInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, f.recordingScript());
    click(w, "Startbtn");
    EXPECT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
    EXPECT_EQ(w.abstatus(), 0);
}

TEST_F(UpdaterWindowTest, AbbrechenEndsASlowDownloadAndLeavesNoFile) {
    // A server that would need seconds for the file; the cancel is pressed as soon as the first
    // bytes have arrived. If the cancel did nothing, the download would end by itself and the
    // outcome below would differ.
    const QByteArray slow = "slow/300000/20";
    struct Case {
        const char* name;
        QStringList config;
        QByteArray info;
        std::array<bool, 4> leds; // the cancelled step red
    };
    const Case cases[] = {
        {"information", {"Updateinfo=" + QString::fromLatin1(slow)}, kInfo, {true, false, false, false}},
        {"package", {}, "[1.0.0.0]\n1.1.0.0=" + slow + "\n", {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServerFixture f;
        f.writeConfig(c.config);
        f.setRegistryValue("Version", "1.0.0.0");
        f.publishInfo(c.info);
        f.publishSignatureOnly(QString::fromLatin1(slow), "egal",
                               UpdateServerFixture::packageComment("1.1.0.0", QString::fromLatin1(slow)));
        TFmain w(f.environment());
        w.show();
        auto* closeButton = child<QPushButton>(&w, "Closebtn");
        auto* progress = child<QProgressBar>(&w, "Progress");
        EXPECT_EQ(closeButton->text(), QStringLiteral("Schließen"));
        QString textDuringDownload;
        bool pressed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &w, [&] {
            // The step of the case: its second download starts with the first one's position.
            const int step = c.leds[1] ? 4 : 2;
            if (pressed || !w.downloadInProgress() || progress->value() <= 0 || w.ledshouldblink() != step)
                return;
            pressed = true;
            textDuringDownload = closeButton->text();
            EXPECT_TRUE(closeButton->isEnabled());
            testsupport::click(closeButton);
        });
        poll.start(10);
        click(w, "Startbtn"); // returns when the run has ended
        poll.stop();
        ASSERT_TRUE(pressed) << info(w).toStdString();
        EXPECT_EQ(textDuringDownload, QStringLiteral("Abbrechen"));
        EXPECT_EQ(w.state(), RunState::RunFailed);
        EXPECT_EQ(w.abstatus(), updater::kCancelled);
        EXPECT_EQ(infoFirstLine(w), updater::stopReasonText(updater::kCancelled));
        EXPECT_TRUE(info(w).contains(QStringLiteral("abgebrochen")));
        EXPECT_EQ(infoColor(w), kFailureColor);
        EXPECT_EQ(leds(w), c.leds);
        // The worker has stopped and its partial file is gone.
        EXPECT_FALSE(w.downloadInProgress());
        EXPECT_FALSE(w.runInProgress());
        EXPECT_TRUE(downloads(f).isEmpty()) << downloads(f).join(',').toStdString();
        QStringList temp =
            QDir(w.privateFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        temp.removeAll(QStringLiteral("update.ini")); // loaded before the package
        temp.removeAll(QStringLiteral("update.ini.minisig"));
        EXPECT_TRUE(temp.isEmpty()) << temp.join(',').toStdString();
        // The button closes again, and so does the window.
        EXPECT_EQ(closeButton->text(), QStringLiteral("Schließen"));
        EXPECT_TRUE(closeButton->isEnabled());
        EXPECT_TRUE(shown(w, "Startbtn"));
        testsupport::click(closeButton);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(UpdaterWindowTest, WithoutConfigurationOnlyCloseIsOffered) {
    UpdateServerFixture f;
    TFmain w(f.environment());
    EXPECT_EQ(w.state(), RunState::NoKonfig);
    EXPECT_EQ(info(w), updater::missingConfigText());
    EXPECT_FALSE(shown(w, "Startbtn"));
    EXPECT_FALSE(shown(w, "Konfbtn"));
    EXPECT_FALSE(shown(w, "Updbtn"));
    EXPECT_TRUE(shown(w, "Closebtn"));
    EXPECT_EQ(leds(w), kAllOff);
    EXPECT_TRUE(w.close());
}

TEST_F(UpdaterWindowTest, ProxyDialogCancelDiscardsAndOkKeepsTheChange) {
    UpdateServerFixture f;
    f.writeConfig();
    f.setRegistryValue("Proxyserver", "0,proxy.schule.de,3128");
    TFmain w(f.environment());
    ASSERT_EQ(w.proxystr(), "0,proxy.schule.de,3128");

    // Unchecked: host and port are shown, disabled.
    bool shownDisabled = false;
    whenModal(QStringLiteral("Fproxy"), [&](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Proxyserver");
        EXPECT_EQ(dlg->objectName(), "Fproxy");
        auto* server = child<QLineEdit>(dlg, "Eserver");
        shownDisabled = server->text() == "proxy.schule.de" && !server->isEnabled() &&
                        child<QLineEdit>(dlg, "Eport")->text() == "3128";
        clickCheckBox(child<QCheckBox>(dlg, "Cproxy"));
        EXPECT_TRUE(server->isEnabled());
        typeInto(server, "anderer.proxy");
        testsupport::click(child<QPushButton>(dlg, "Cancelbtn"));
    });
    click(w, "Konfbtn");
    EXPECT_TRUE(shownDisabled);
    EXPECT_EQ(w.proxystr(), "0,proxy.schule.de,3128");

    whenModal(QStringLiteral("Fproxy"), [&](QWidget* dlg) {
        clickCheckBox(child<QCheckBox>(dlg, "Cproxy"));
        typeInto(child<QLineEdit>(dlg, "Eserver"), "anderer.proxy");
        testsupport::click(child<QPushButton>(dlg, "Okbtn"));
    });
    click(w, "Konfbtn");
    EXPECT_EQ(w.proxystr(), "-1,anderer.proxy,3128");
    // It reaches the registry when the window closes.
    EXPECT_EQ(f.registryValue("Proxyserver"), "0,proxy.schule.de,3128");
    EXPECT_TRUE(w.close());
    EXPECT_EQ(f.registryValue("Proxyserver"), "-1,anderer.proxy,3128");
}

TEST_F(UpdaterWindowTest, FirstStartWithoutProxySettingAndTooManyCommas) {
    UpdateServerFixture f;
    f.writeConfig();
    f.setRegistryValue("Proxyserver", "-1,pro,xy,8080");
    TFmain w(f.environment());
    whenModal(QStringLiteral("Fproxy"), [&](QWidget* dlg) {
        EXPECT_FALSE(child<QCheckBox>(dlg, "Cproxy")->isChecked());
        EXPECT_TRUE(child<QLineEdit>(dlg, "Eserver")->text().isEmpty());
        EXPECT_FALSE(child<QLineEdit>(dlg, "Eport")->isEnabled());
        testsupport::click(child<QPushButton>(dlg, "Okbtn"));
    });
    click(w, "Konfbtn");
    EXPECT_EQ(w.proxystr(), "0,,");
}

TEST_F(UpdaterWindowTest, PackageThatCannotBeStartedIsReported) {
    UpdateServerFixture f;
    f.writeConfig({"Beendennachstart=Wahr"});
    f.setRegistryValue("Version", "1.0.0.0");
    f.publishInfo(kInfo);
    f.publishPackage("setup" TAVIK_TEST_PACKAGE_SUFFIX, QByteArray("\x01\x02 kein Programm", 16));
    bool terminated = false;
    TFmain w(f.environment(&terminated));
    click(w, "Startbtn");
    ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
    click(w, "Updbtn");
    EXPECT_EQ(infoFirstLine(w), updater::startFailedText());
    EXPECT_EQ(infoColor(w), kFailureColor);
    EXPECT_NE(w.state(), RunState::UpdateStarted);
    EXPECT_FALSE(terminated); // the user must see why
}

TEST_F(UpdaterWindowTest, PackageChangedAfterTheDownloadIsNotStarted) {
    UpdateServerFixture f;
    publishGoodRun(f);
    TFmain w(f.environment());
    click(w, "Startbtn");
    ASSERT_EQ(w.state(), RunState::UpdateLoaded);
    QFile pkg(w.Localpatchfile());
    ASSERT_TRUE(pkg.open(QIODevice::Append));
    pkg.write("touch /tmp/unterwandert\n");
    pkg.close();
    click(w, "Updbtn");
    EXPECT_EQ(infoFirstLine(w), updater::stopReasonText(updater::kBadSignature));
    EXPECT_EQ(infoColor(w), kFailureColor);
    EXPECT_EQ(leds(w), kAllOn); // the run itself went through
    EXPECT_TRUE(f.record().isEmpty());
}

TEST_F(UpdaterWindowTest, QuitAfterStartKeepsTheFilesAndDeleteFilesClearsThemAtClose) {
    {
        UpdateServerFixture f;
        publishGoodRun(f, {"Beendennachstart=Wahr", "Deletefiles=Wahr", "Wartenaufsetup=Wahr"});
        bool terminated = false;
        auto w = std::make_unique<TFmain>(f.environment(&terminated));
        click(*w, "Startbtn");
        ASSERT_EQ(w->state(), RunState::UpdateLoaded);
        const QString info = w->Localupdfile();
        click(*w, "Updbtn");
        EXPECT_TRUE(terminated);
        EXPECT_EQ(f.record(), "/UPDATE\n");
        w.reset(); // the program ends without closing its window
        EXPECT_TRUE(QFile::exists(f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX));
        EXPECT_TRUE(QFile::exists(info));
    }
    {
        UpdateServerFixture f;
        publishGoodRun(f, {"Deletefiles=Wahr"});
        TFmain idle(f.environment());
        EXPECT_TRUE(idle.close()); // no run: nothing to delete, no complaint
        TFmain w(f.environment());
        click(w, "Startbtn");
        ASSERT_EQ(w.state(), RunState::UpdateLoaded);
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(downloads(f).isEmpty()) << downloads(f).join(',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(w.privateFolder()));
    }
}

TEST_F(UpdaterWindowTest, EveryAttackStopsTheRunWithItsReasonAndStartsNothing) {
    {
        UpdateServerFixture f(testsupport::HttpTestServer::Tls::TestCa);
        publishGoodServer(f);
        TFmain w(f.environment());
        EXPECT_FALSE(shown(w, "Unverschluesselt"));
        click(w, "Startbtn");
        ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
        EXPECT_TRUE(f.server.requestLog().contains("/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX
                                                   ".minisig pragma=no-cache agent=Autoupdate"));
    }
    for (const Attack& attack : attacks()) {
        SCOPED_TRACE(attack.name);
        UpdateServerFixture f(attack.tls);
        publishGoodServer(f);
        AttackSetup setup{f, {}, QStringLiteral("1.0.0.0"), nullptr};
        attack.setup(setup);
        f.writeConfig(setup.config);
        f.setRegistryValue("Version", setup.installed);
        TFmain w(f.environment());
        click(w, "Startbtn");
        EXPECT_EQ(w.state(), RunState::RunFailed);
        EXPECT_EQ(w.abstatus(), attack.stop);
        EXPECT_EQ(infoFirstLine(w), updater::stopReasonText(attack.stop));
        EXPECT_TRUE(info(w).contains(QString::fromUtf8(attack.message))) << info(w).toStdString();
        EXPECT_EQ(infoColor(w), kFailureColor);
        EXPECT_EQ(leds(w), ledsAfterStop(attack.stop));
        EXPECT_FALSE(shown(w, "Updbtn"));
        EXPECT_TRUE(downloads(f).isEmpty()) << downloads(f).join(',').toStdString();
        EXPECT_TRUE(f.record().isEmpty());
    }
}

TEST_F(UpdaterWindowTest, PlainHttpIsShownAndTheInformationNeverGoesThroughALink) {
    UpdateServerFixture f; // plain http, allowed by "Unverschluesselt=Wahr"
    publishGoodRun(f);
    // Another user's link under the name the information file had in the shared folder, and a
    // read-only file of that name: neither is touched nor in the way.
    const QString victim = f.dir.file("klasse.db");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("Klasse 3a");
    v.close();
    ASSERT_TRUE(UpdateServerFixture::plantLink(victim, f.tempFolder() + "/update.ini"));
    TFmain w(f.environment());
    EXPECT_TRUE(shown(w, "Unverschluesselt"));
    EXPECT_TRUE(child<QLabel>(&w, "Unverschluesselt")->text().contains(QStringLiteral("unverschlüsselt")));
    click(w, "Startbtn");
    ASSERT_EQ(w.state(), RunState::UpdateLoaded) << info(w).toStdString();
    EXPECT_NE(w.Localupdfile(), f.tempFolder() + "/update.ini");
    EXPECT_FALSE(QFileInfo(w.Localupdfile()).isSymLink());
    QFile v2(victim);
    ASSERT_TRUE(v2.open(QIODevice::ReadOnly));
    EXPECT_EQ(v2.readAll(), "Klasse 3a");
}

TEST_F(UpdaterWindowTest, TheTeachersFileOfThePackagesNameIsNeitherReplacedNorDeleted) {
    for (const bool good : {false, true}) {
        SCOPED_TRACE(good ? "run succeeds" : "run fails");
        UpdateServerFixture f;
        publishGoodRun(f, {"Deletefiles=Wahr"});
        if (!good)
            QFile::remove(f.server.root() + "/tavik/setup" TAVIK_TEST_PACKAGE_SUFFIX ".minisig");
        const QString own = f.downloadFolder() + "/setup" TAVIK_TEST_PACKAGE_SUFFIX;
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Notenliste");
        file.close();
        TFmain w(f.environment());
        click(w, "Startbtn");
        EXPECT_EQ(w.state(), good ? RunState::UpdateLoaded : RunState::RunFailed) << info(w).toStdString();
        if (good) {
            EXPECT_EQ(w.Localpatchfile(), f.downloadFolder() + "/setup (2)" TAVIK_TEST_PACKAGE_SUFFIX);
            EXPECT_TRUE(downloads(f).contains("setup (2)" TAVIK_TEST_PACKAGE_SUFFIX ".minisig"));
        }
        EXPECT_TRUE(w.close());
        // Only what the window downloaded is gone.
        EXPECT_EQ(downloads(f), QStringList{"setup" TAVIK_TEST_PACKAGE_SUFFIX});
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "Notenliste");
        file.close();
    }
}

} // namespace
