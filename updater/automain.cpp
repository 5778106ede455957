#include "updater/automain.h"

#include "platform/core/Error.h"
#include "updater/ALed.h"
#include "updater/autoproxy.h"
#include "updater/autothread.h"
#include "updater/core/Installation.h"
#include "updater/core/PackageCheck.h"
#include "updater/core/PackageName.h"
#include "updater/core/PackageStarter.h"
#include "updater/core/PrivateFolder.h"
#include "updater/core/ProxySetting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace updater;

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

} // namespace

UpdaterEnvironment UpdaterEnvironment::system() {
    UpdaterEnvironment env;
    env.programPath = QCoreApplication::applicationFilePath();
    env.tempFolder = privateFolderBase();
    env.downloadFolder = getdownloadpath();
    env.terminate = [] { QCoreApplication::exit(0); };
    return env;
}

QString getdownloadpath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // An empty result means that there is no download folder or that it could not be created;
    // mkpath() also succeeds for one that already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return withSeparator(folder);
}

TFmain::TFmain(UpdaterEnvironment environment, QWidget* parent)
    : QWidget(parent), fenv(std::move(environment)) {
    setObjectName(QStringLiteral("Fmain"));
    setWindowTitle(QStringLiteral("Updater ZADozu"));
    // The controls must exist before FormCreate(), which hides buttons and fills labels according
    // to the configuration.
    buildControls();
    fproxy = new TFproxy(this);
    fproxy->hide();
    FormCreate();
}

TFmain::~TFmain() = default;

void TFmain::buildControls() {
    setFixedSize(556, 394);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 556, 394);
    buildVersionPanel();
    buildStepLeds();
    buildProgressAndButtons();
    buildStatusbar();

    LEDtimer = new QTimer(this);
    LEDtimer->setObjectName(QStringLiteral("LEDtimer"));
    LEDtimer->setInterval(500);

    connect(Startbtn, &QPushButton::clicked, this, &TFmain::StartbtnClick);
    connect(Updbtn, &QPushButton::clicked, this, &TFmain::UpdbtnClick);
    connect(Konfbtn, &QPushButton::clicked, this, &TFmain::KonfbtnClick);
    connect(Closebtn, &QPushButton::clicked, this, &TFmain::ClosebtnClick);
    connect(LEDtimer, &QTimer::timeout, this, &TFmain::LEDtimerTimer);
}

void TFmain::buildVersionPanel() {
    Panel1 = new QFrame(Panel2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(8, 8, 540, 84);
    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("Update für:"), {12, 6, 150, 22}, true);
    AppName = makeLabel(Panel1, "AppName", QStringLiteral("Update für"), {170, 6, 360, 22}, false);
    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("aktuelle Version"), {12, 30, 150, 22}, false);
    Lversion = makeLabel(Panel1, "Lversion", QStringLiteral("aktuelle Version"), {170, 30, 360, 22}, false);
    Label3 = makeLabel(Panel1, "Label3", QStringLiteral("Version auf Server"), {12, 54, 150, 22}, false);
    Sversion = makeLabel(Panel1, "Sversion", QStringLiteral("Version auf Server"), {170, 54, 360, 22}, false);
}

void TFmain::buildStepLeds() {
    const char* ledNames[] = {"LED1", "LED2", "LED3", "LED4"};
    const char* labelNames[] = {"Label4", "Label5", "Label6", "Label7"};
    const QString captions[] = {QStringLiteral("Vorbereitung"), QStringLiteral("Versionsinformation laden"),
                                QStringLiteral("Überprüfe Versionen"), QStringLiteral("Lade Update")};
    TALed* leds[4];
    QLabel* labels[4];
    for (int i = 0; i < 4; ++i) {
        const int y = 104 + i * 32;
        leds[i] = new TALed(Panel2);
        leds[i]->setObjectName(QLatin1String(ledNames[i]));
        leds[i]->setLEDStyle(TLEDStyle::LEDLarge);
        leds[i]->setFalseColor(Qt::red);
        leds[i]->move(24, y);
        leds[i]->setProperty("Tag", i + 1);
        labels[i] = makeLabel(Panel2, labelNames[i], captions[i], {58, y, 300, 22}, true);
    }
    LED1 = leds[0];
    LED2 = leds[1];
    LED3 = leds[2];
    LED4 = leds[3];
    Label4 = labels[0];
    Label5 = labels[1];
    Label6 = labels[2];
    Label7 = labels[3];
}

void TFmain::buildProgressAndButtons() {
    Progress = new QProgressBar(Panel2);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setGeometry(20, 236, 516, 20);
    Progress->setTextVisible(false);

    Info = new QLabel(Panel2);
    Info->setObjectName(QStringLiteral("Info"));
    Info->setGeometry(20, 264, 513, 41);
    Info->setWordWrap(true);
    Info->setAutoFillBackground(true);
    QFont infoFont = Info->font();
    infoFont.setPixelSize(15);
    Info->setFont(infoFont);

    Startbtn =
        new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Starten"), Panel2);
    Startbtn->setObjectName(QStringLiteral("Startbtn"));
    Startbtn->setGeometry(20, 318, 130, 34);
    Updbtn = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Update"), Panel2);
    Updbtn->setObjectName(QStringLiteral("Updbtn"));
    Updbtn->setGeometry(Startbtn->geometry());
    Konfbtn = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                              QStringLiteral("Konfiguration"), Panel2);
    Konfbtn->setObjectName(QStringLiteral("Konfbtn"));
    Konfbtn->setFlat(true);
    Konfbtn->setGeometry(160, 318, 150, 34);
    Closebtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                               QStringLiteral("Schließen"), Panel2);
    Closebtn->setObjectName(QStringLiteral("Closebtn"));
    Closebtn->setGeometry(406, 318, 130, 34);
}

void TFmain::buildStatusbar() {
    Statusbar = new QStatusBar(Panel2);
    Statusbar->setObjectName(QStringLiteral("Statusbar"));
    Statusbar->setSizeGripEnabled(false);
    Statusbar->setGeometry(0, 370, 556, 24);
    Statusbar->addWidget(new QLabel(QStringLiteral("Autoupdate Version 1.2.0"), Statusbar), 1);
    Unverschluesselt = new QLabel(QStringLiteral("Achtung: unverschlüsselte Verbindung (http)"), Statusbar);
    Unverschluesselt->setObjectName(QStringLiteral("Unverschluesselt"));
    QPalette warn = Unverschluesselt->palette();
    warn.setColor(QPalette::WindowText, Qt::red);
    Unverschluesselt->setPalette(warn);
    Statusbar->addPermanentWidget(Unverschluesselt);
    Unverschluesselt->hide();
}

void TFmain::FormCreate() {
    const QFileInfo program(fenv.programPath);
    applicationpath = withSeparator(program.absolutePath());
    localkonfigfile = configPathFor(fenv.programPath);
    // Whether the configuration file exists decides the mode. Without it nothing can be started or
    // configured, and NoKonfig also makes StartbtnClick() return at once.
    if (QFileInfo::exists(localkonfigfile)) {
        readkonfig();
        showkonfig();
        fstate = RunState::Ready;
    } else {
        Konfbtn->hide();
        Konfbtn->setEnabled(false);
        Startbtn->hide();
        Startbtn->setEnabled(false);
        showinfo(missingConfigText());
        fstate = RunState::NoKonfig;
    }
    Updbtn->hide();
    Updbtn->setEnabled(false);
    Progress->setValue(0);
}

void TFmain::readkonfig() {
    // Reset first: when reading throws, the assignment below never happens and this empty
    // configuration is what remains.
    fconfig = {};
    try {
        fconfig = readUpdConfig(localkonfigfile);
    } catch (const platform::Error&) {
        // An unreadable file counts as an empty one: every text empty, every flag false.
    }
    // Comes last because the installed version and the proxy are looked up with the configuration
    // just read.
    readregistry();
}

void TFmain::readregistry() {
    const Installation installed = readInstallation(fconfig);
    LocalCurrVersion = installed.version;
    fproxystr = installed.proxy;
}

void TFmain::showkonfig() {
    setWindowTitle(fconfig.updatecaption);
    AppName->setText(fconfig.anwendung);
    Lversion->setText(LocalCurrVersion);
    Sversion->setText(QStringLiteral("Unbekannt"));
    // Plain http only where the configuration says so, and then the window says it too.
    Unverschluesselt->setVisible(fconfig.unverschluesselt);
    Unverschluesselt->setToolTip(QStringLiteral("Die Konfiguration erlaubt Updates über http "
                                                "(\"Unverschluesselt=Wahr\"); jeder im Netz kann mitlesen."));
}

void TFmain::showinfo(const QString& text) {
    Info->setText(text);
    // Shows the text before a long step blocks the thread. It also delivers waiting clicks, so a
    // caller must expect other handlers of this window to run inside this call.
    QCoreApplication::processEvents();
}

void TFmain::setInfoColors(const QColor& text, const QColor& background) {
    QPalette p = Info->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    Info->setPalette(p);
}

void TFmain::setInfoTone(InfoTone tone) {
    QColor text = Qt::black;
    switch (tone) {
    case InfoTone::Neutral:
        text = Qt::black;
        break;
    case InfoTone::Working:
        text = Qt::blue;
        break;
    case InfoTone::Success:
        text = Qt::darkGreen;
        break;
    case InfoTone::Failure:
        text = Qt::red;
        break;
    }
    // Only the text colour follows the tone; the background that prepareupdate() set is read back
    // and kept.
    setInfoColors(text, Info->palette().color(QPalette::Window));
}

void TFmain::StartbtnClick() {
    if (frunning || fstate == RunState::NoKonfig)
        return;
    frunning = true;
    frun = std::make_unique<UpdateRun>(fconfig, LocalCurrVersion,
                                       [this](const FileRequest& request) { return downloadfile(request); });
    frun->setCancelCheck([flag = fcancel] { return flag->load(); });
    StepResult result = prepareupdate();
    if (result.ok())
        result = loadupdateinfo();
    if (result.ok())
        result = checkversions();
    if (result.ok())
        result = loadupdate();
    if (result.ok())
        updateloaded();
    else
        showabbruch(result);
    finishrun();
    frunning = false;
}

StepResult TFmain::prepareupdate() {
    fstate = RunState::Preparing;
    showinfo(QStringLiteral("Bereite Update vor"));
    Info->setToolTip(QString());
    setInfoColors(Qt::black, QColor(192, 192, 192));
    fledshouldblink = 1;
    LEDtimer->start();
    fcancel->store(false);
    Closebtn->setEnabled(false);
    Konfbtn->setEnabled(false);
    Startbtn->setEnabled(false);
    fabstatus = 0;
    // The update information goes to a folder of the user's own that this window made new, so
    // no other user can have put a file or a link under its name.
    if (fprivatefolder.isEmpty() || !QFileInfo(fprivatefolder).isDir()) {
        try {
            fprivatefolder = createPrivateFolder(fenv.tempFolder, QStringLiteral("tavikupdate-"));
        } catch (const platform::Error& e) {
            fprivatefolder.clear();
            return {kInfoDownloadFailed, e.message(), e.detail()};
        }
    }
    frun->prepare(fprivatefolder, fenv.downloadFolder);
    fLocalupdfile = frun->localInfoFile();
    return {};
}

StepResult TFmain::loadupdateinfo() {
    fstate = RunState::LoadingInfo;
    fledshouldblink = 2;
    showinfo(QStringLiteral("Lade Updateinformationen"));
    return frun->loadInfo();
}

StepResult TFmain::checkversions() {
    fstate = RunState::CheckingVersions;
    fledshouldblink = 3;
    // A large information file takes a while to read; the window stays alive meanwhile.
    StepResult result;
    runOffThread([&] { result = frun->checkVersions(); });
    if (result.ok()) {
        Sversion->setText(frun->choice().sversion);
        fLocalpatchfile = frun->choice().localpatchfile;
    }
    return result;
}

StepResult TFmain::loadupdate() {
    fstate = RunState::LoadingUpdate;
    showinfo(QStringLiteral("Lade Update"));
    fledshouldblink = 4;
    StepResult result = frun->loadPackage();
    // A name already taken in the download folder gives the package a numbered one.
    fLocalpatchfile = frun->choice().localpatchfile;
    if (result.ok())
        fdownloaded << fLocalpatchfile << signatureFileName(fLocalpatchfile);
    return result;
}

void TFmain::updateloaded() {
    fstate = RunState::UpdateLoaded;
    showinfo(updateLoadedText());
    setInfoTone(InfoTone::Success);
    Startbtn->hide();
    Startbtn->setEnabled(false);
    Updbtn->show();
    Updbtn->setEnabled(true);
}

void TFmain::showabbruch(const StepResult& result) {
    fstate = RunState::RunFailed;
    // finishrun() reads this stop value to set the lamps, but only when fstate is RunFailed.
    fabstatus = result.stop;
    showStop(result.text(), result.detail);
}

void TFmain::showStop(const QString& text, const QString& detail) {
    setInfoTone(InfoTone::Failure);
    Info->setText(text);
    // The short text goes on the label and the technical detail into its tooltip, which
    // prepareupdate() empties for the next run.
    Info->setToolTip(detail);
}

void TFmain::finishrun() {
    LEDtimer->stop();
    const std::array<bool, 4> leds =
        ledsAfterRun(fstate == RunState::RunFailed ? fabstatus : kNoStop, fledshouldblink);
    TALed* const all[] = {LED1, LED2, LED3, LED4};
    for (std::size_t i = 0; i < leds.size(); ++i)
        all[i]->setChecked(leds[i]);
    Closebtn->setEnabled(true);
    Konfbtn->setEnabled(true);
    // After a successful run Startbtn is hidden, so enabling it matters only after a failed one,
    // where the user can try again.
    Startbtn->setEnabled(true);
}

// Looks synchronous to UpdateRun, which gets the finished outcome, while the window keeps handling
// events in a nested loop. The blocking connections hold the worker until the window's slot has
// returned, so this thread must deliver events meanwhile; a plain wait() would leave both threads
// waiting for each other at the first signal.
DownloadOutcome TFmain::downloadfile(const FileRequest& request) {
    auto worker = std::make_unique<TUrlthread>();
    urlthread = worker.get();
    connect(worker.get(), &TUrlthread::signalthreadende, this, &TFmain::threadende,
            Qt::BlockingQueuedConnection);
    connect(worker.get(), &TUrlthread::progressstep, this, &TFmain::progressstepevent,
            Qt::BlockingQueuedConnection);
    connect(worker.get(), &TUrlthread::Progresssettings, this, &TFmain::progresssettingsevent,
            Qt::BlockingQueuedConnection);
    DownloadJob job = downloadJob(fconfig, fproxystr, request);
    // The job captures the pointer to the flag by value, so it can ask for a cancel without
    // touching the window.
    job.cancelled = [flag = fcancel] { return flag->load(); };
    worker->setjob(std::move(job));

    Closebtn->setText(QStringLiteral("Abbrechen"));
    Closebtn->setEnabled(true);
    QEventLoop loop;
    fwaitloop = &loop;
    // Cleared before the start, or the value left by the previous download would skip the loop
    // below.
    thrende = false;
    worker->start();
    if (!thrende)
        loop.exec();
    // The pointer leads to a local object, so it is cleared before this method returns.
    fwaitloop = nullptr;
    // The loop ends on a signal sent while the thread is still running. Waiting here lets it
    // finish before its outcome is taken and the object destroyed; destroying a running QThread
    // ends the program.
    worker->wait();
    urlthread = nullptr;
    Closebtn->setEnabled(false);
    Closebtn->setText(QStringLiteral("Schließen"));
    return worker->takeOutcome();
}

void TFmain::runOffThread(const std::function<void()>& work) {
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    fworking = true;
    Closebtn->setText(QStringLiteral("Abbrechen"));
    Closebtn->setEnabled(true);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    fworking = false;
    Closebtn->setEnabled(false);
    Closebtn->setText(QStringLiteral("Schließen"));
}

void TFmain::threadende(bool signal) {
    thrende = signal;
    if (fwaitloop)
        fwaitloop->quit();
}

// The maximum comes first in the signal, while setRange() wants the minimum first.
void TFmain::progresssettingsevent(int maxwert, int minwert) {
    Progress->setValue(0);
    Progress->setRange(minwert, maxwert);
}

// A step beyond the announced length is cut to the maximum, because the bar ignores values outside
// its range: 1200 of 1000 shows as full.
void TFmain::progressstepevent(int stepwert) {
    // With no announced length the range is 0 to 0, which the bar shows as busy.
    if (Progress->maximum() > 0)
        Progress->setValue(std::min(stepwert, Progress->maximum()));
}

void TFmain::LEDtimerTimer() {
    for (TALed* led : {LED1, LED2, LED3, LED4})
        setledstate(led);
}

void TFmain::setledstate(TALed* led) {
    led->setChecked(ledCheckedAfterTick(led->property("Tag").toInt(), fledshouldblink, led->checked()));
}

void TFmain::UpdbtnClick() {
    Progress->setValue(0);
    showinfo(QStringLiteral("Update wird ausgeführt"));
    QCoreApplication::processEvents();
    setInfoTone(InfoTone::Working);
    // Checked again right before the start: the file may have changed since the download.
    if (!frun) // no run yet: nothing was downloaded or signed
        frun = std::make_unique<UpdateRun>(fconfig, LocalCurrVersion, nullptr);
    // A failed check leaves Updbtn and the run as they are, so the user can press it again.
    if (const StepResult checked = frun->checkBeforeStart(); !checked.ok()) {
        showStop(checked.text(), checked.detail);
        return;
    }
    try {
        // The started package is kept so that packageRunning() can ask for it on closing. If the
        // start throws, nothing is added to the list.
        fstarted.push_back(frun->startPackage());
    } catch (const platform::Error& e) {
        showStop(startFailedText() + '\n' + e.message(), e.detail());
        return;
    }
    fstate = RunState::UpdateStarted;
    showinfo(QStringLiteral("Update ausgeführt"));
    setInfoTone(InfoTone::Success);
    if (fconfig.beendenNachStart && fenv.terminate)
        fenv.terminate();
}

void TFmain::KonfbtnClick() {
    const ProxySetting current = parseProxySetting(fproxystr);
    fproxy->sethasproxy(current.hasProxy);
    fproxy->setpeserver(current.server);
    fproxy->setpeport(current.port);
    // The setting changes only when the dialog is confirmed. It applies from the next download on
    // and is written out when the window closes.
    if (fproxy->execute())
        fproxystr = formatProxySetting(fproxy->hasproxy(), fproxy->peserver(), fproxy->peport());
}

void TFmain::ClosebtnClick() {
    // During a download the button reads "Abbrechen": the worker stops at its next piece (or
    // within a second on a silent server), removes its partial file, and the run ends as
    // cancelled. The button stays disabled until then.
    if (downloadInProgress()) {
        // The worker sees this through the job's `cancelled` function; the window stays open and
        // the run ends through its normal path.
        fcancel->store(true);
        Closebtn->setEnabled(false);
        return;
    }
    close();
}

void TFmain::closeEvent(QCloseEvent* event) {
    // A run waits for its downloads inside this window; closing now would pull the window from
    // under it. Like the close button, the frame is refused until the run has ended.
    if (frunning) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// False as long as no package was started, since the list is then empty.
bool TFmain::packageRunning() const {
    return std::any_of(fstarted.begin(), fstarted.end(),
                       [](const std::shared_ptr<const StartedPackage>& p) { return p->running(); });
}

void TFmain::FormClose() {
    if (fconfig.deleteFiles) {
        QStringList files{fLocalupdfile,
                          fLocalupdfile.isEmpty() ? QString() : signatureFileName(fLocalupdfile)};
        // Only what this window downloaded and checked goes: a file of the same name that was
        // there before, or one a failed run would have had, is the user's.
        if (!fdownloaded.isEmpty()) {
            // A package that is still running may need its own file (an installer that unpacks
            // itself); it is left where it is, and the user is told.
            if (packageRunning()) {
                QMessageBox box(
                    QMessageBox::Information, windowTitle(),
                    QStringLiteral("Das Update läuft noch. Die heruntergeladene Datei \"%1\" wird "
                                   "deshalb nicht gelöscht.")
                        .arg(QDir::toNativeSeparators(fLocalpatchfile)),
                    QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("Meldung"));
                box.exec();
            } else {
                files << fdownloaded;
            }
        }
        for (const QString& path : files)
            if (!path.isEmpty() && QFileInfo(path).isFile())
                QFile::remove(path);
        // The private folder goes too once it is empty.
        if (!fprivatefolder.isEmpty())
            QDir().rmdir(fprivatefolder);
    }
    // The key is never created here; closing does not depend on this write.
    storeProxySetting(fconfig.registry, fproxystr);
}
