#pragma once

#include "updater/core/RunState.h"
#include "updater/core/UpdConfig.h"
#include "updater/core/UpdateRun.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class TALed;
class TFproxy;
class TUrlthread;

namespace updater {
class StartedPackage;
}

// Where the updater lives and writes; tests give their own folders.
struct UpdaterEnvironment {
    QString programPath;    // the updater's program file; its ".upd" file lies beside it
    QString tempFolder;     // below it the window makes a private folder for the update information
    QString downloadFolder; // for the package; empty: relative to the working folder
    // Ends the program at once without closing the window (after the start of the package).
    std::function<void()> terminate;

    // The running program with the user's temporary and download folders.
    static UpdaterEnvironment system();
};

// The user's download folder with a trailing separator (created when missing), or empty when
// it cannot be named.
QString getdownloadpath();

// The updater's main window: reads its configuration, runs the four steps (prepare, load the
// update information, check the versions, load the package and its signature) with a lamp per
// step, and starts the verified package with "/UPDATE".
class TFmain : public QWidget {
    Q_OBJECT

public:
    explicit TFmain(UpdaterEnvironment environment, QWidget* parent = nullptr);
    ~TFmain() override;

    updater::RunState state() const { return fstate; }
    int abstatus() const { return fabstatus; }
    int ledshouldblink() const { return fledshouldblink; }
    const QString& proxystr() const { return fproxystr; }
    const QString& Localupdfile() const { return fLocalupdfile; }
    const QString& Localpatchfile() const { return fLocalpatchfile; }
    TFproxy* proxyDialog() const { return fproxy; }
    bool runInProgress() const { return frunning; }
    // A download or the reading of the update information is running; the close button then
    // reads "Abbrechen" and cancels it.
    bool downloadInProgress() const { return urlthread != nullptr || fworking; }
    // The private folder of the update information (empty before the first run).
    const QString& privateFolder() const { return fprivatefolder; }
    // A package started by "Update" is still running.
    bool packageRunning() const;

public slots:
    void StartbtnClick();
    void UpdbtnClick();
    void KonfbtnClick();
    void ClosebtnClick();
    void LEDtimerTimer();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void threadende(bool signal);
    void progresssettingsevent(int maxwert, int minwert);
    void progressstepevent(int stepwert);

private:
    void FormCreate();
    void FormClose();
    void buildControls();
    // The steps of buildControls(): the panel of the versions, the LED of each run step, the
    // progress bar with the info line and the buttons, the status bar.
    void buildVersionPanel();
    void buildStepLeds();
    void buildProgressAndButtons();
    void buildStatusbar();
    void readkonfig();
    void readregistry();
    void showkonfig();
    void showinfo(const QString& text);
    void setInfoColors(const QColor& text, const QColor& background);
    // The text colour for what the line tells: red for failures only.
    void setInfoTone(updater::InfoTone tone);
    updater::StepResult prepareupdate();
    updater::StepResult loadupdateinfo();
    updater::StepResult checkversions();
    updater::StepResult loadupdate();
    void updateloaded();
    void showabbruch(const updater::StepResult& result);
    // The info line in red with the text of a stop; its detail for developers as the tooltip.
    void showStop(const QString& text, const QString& detail);
    // Stops the LED timer, shows the LEDs of the run's end (the failed step red) and gives the
    // buttons back.
    void finishrun();
    // One download on the worker thread, with the progress bar; the window waits in an event
    // loop until it has ended. Meanwhile the close button reads "Abbrechen" and cancels it.
    updater::DownloadOutcome downloadfile(const updater::FileRequest& request);
    void setledstate(TALed* led);
    // Runs `work` on a thread of its own while the window waits in an event loop, so that it
    // keeps repainting and "Abbrechen" reaches the work.
    void runOffThread(const std::function<void()>& work);

    UpdaterEnvironment fenv;

    // Controls, named as in the window's design.
    QFrame* Panel2;
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* AppName;
    QLabel* Label2;
    QLabel* Lversion;
    QLabel* Label3;
    QLabel* Sversion;
    TALed* LED1;
    TALed* LED2;
    TALed* LED3;
    TALed* LED4;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QProgressBar* Progress;
    QLabel* Info;
    QLabel* Unverschluesselt; // shown when the configuration allows plain http
    QPushButton* Startbtn;
    QPushButton* Updbtn;
    QPushButton* Konfbtn;
    QPushButton* Closebtn;
    QStatusBar* Statusbar;
    QTimer* LEDtimer;
    TFproxy* fproxy;

    // State of the window.
    QString applicationpath;
    QString localkonfigfile;
    updater::UpdConfig fconfig; // the configuration file; an unreadable one counts as empty
    QString fLocalupdfile;
    QString fLocalpatchfile;
    QString LocalCurrVersion;
    int fabstatus = 0;
    TUrlthread* urlthread = nullptr;
    bool thrende = false;
    bool fworking = false; // work on another thread is running (runOffThread)
    QString fprivatefolder;
    QStringList fdownloaded; // packages and signatures this window put into the download folder
    int fledshouldblink = 0;
    QString fproxystr;

    updater::RunState fstate = updater::RunState::Ready;
    bool frunning = false;
    std::unique_ptr<updater::UpdateRun> frun; // the steps of the last run
    QEventLoop* fwaitloop = nullptr;
    // Set by "Abbrechen"; read by the download worker. Shared, so a worker never outlives it.
    std::shared_ptr<std::atomic<bool>> fcancel = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::shared_ptr<const updater::StartedPackage>> fstarted; // every start of "Update"
};
