#pragma once

#include "updater/core/RunState.h"

#include <QWidget>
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

namespace platform {
class SafeFileWriter;
}
namespace updater {
class StartedPackage;
}

// Where the updater lives and writes; tests give their own folders.
struct UpdaterEnvironment {
    QString programPath;    // the updater's program file; its ".upd" file lies beside it
    QString tempFolder;     // for the update information file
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
    void readkonfig();
    void readregistry();
    void showkonfig();
    void showinfo(const QString& text);
    void setInfoColors(const QColor& text, const QColor& background);
    void setInfoTextColor(const QColor& text);
    void prepareupdate();
    void loadupdateinfo();
    void checkversions();
    void loadupdate();
    void updateloaded();
    void showabbruch();
    void finishrun();
    void stopRun(int reason, const QString& detail);
    struct DownloadOptions {
        qint64 maxBytes = -1;
        bool keepPending = false;
    };
    bool downloadfile(const QString& localFile, const QString& serverFile, DownloadOptions options);
    void setledstate(TALed* led);
    // The package against the signature of this run; empty when it passes, else the reason.
    QString signatureProblem() const;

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
    QString LocalAnwendung;
    QString Updurl;
    QString UVZ;
    QString ServerUpdfile;
    QString fLocalupdfile;
    QString localupdbasefile;
    QString Serverpatchfile;
    QString fLocalpatchfile;
    QString regstr;
    QString LocalVersion;
    QString LocalCurrVersion;
    int fabstatus = 0;
    bool abbruch = false;
    QString downloadpath;
    QString appcaption;
    bool deleteupdfile = false;
    bool quitafterstart = false;
    TUrlthread* urlthread = nullptr;
    bool thrende = false;
    QString temppath;
    int fledshouldblink = 0;
    QString fproxystr;
    bool wartenaufende = false;
    QString signaturschluessel;
    int verbindungstimeout = 15;
    int lesetimeout = 30;

    updater::RunState fstate = updater::RunState::Ready;
    bool frunning = false;
    QString fabbruchdetail;   // why the step failed, shown under the stop reason
    QString flasterror;       // reason of the last failed download
    QString finfonameproblem; // why the configured "Updateinfo" name is refused, or empty
    QByteArray fsignature;    // the package's signature of this run
    std::unique_ptr<platform::SafeFileWriter> fpending;
    QEventLoop* fwaitloop = nullptr;
    std::vector<std::shared_ptr<const updater::StartedPackage>> fstarted; // every start of "Update"
};
