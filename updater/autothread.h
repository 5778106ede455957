#pragma once

#include "updater/core/FileDownload.h"

#include <QThread>
#include <cstdint>
#include <memory>

// Downloads one file in a worker thread of its own. The creator sets the properties, connects
// the three signals with Qt::BlockingQueuedConnection (so the worker waits until the window
// thread has handled each one), starts the thread and reads threaderror() after the end signal.
// Progress is handed over at most every 50 ms, always as the running total, and the last
// position handed over is the final total.
class TUrlthread : public QThread {
    Q_OBJECT

public:
    explicit TUrlthread(QObject* parent = nullptr);
    ~TUrlthread() override; // waits until the thread has ended

    bool threaderror() const { return fthreaderror; }
    // The German reason of a failure.
    const QString& errortext() const { return ferrortext; }
    const QString& errordetail() const { return ferrordetail; }
    // The complete file still in its private temporary file (with setKeepPending).
    std::unique_ptr<platform::SafeFileWriter> takePending() { return std::move(fpending); }

    void seturl(const QString& v) { furl = v; }
    void setfilename(const QString& v) { ffilename = v; }
    void setserverfilename(const QString& v) { fserverfilename = v; }
    void setserverpath(const QString& v) { fserverpath = v; }
    void sethasproxy(bool v) { fhasproxy = v; }
    void setproxyserver(const QString& v) { fproxyserver = v; }
    void setproxyport(const QString& v) { fproxyport = v; }
    void setAgent(const QString& v) { fagent = v; }
    void setTimeouts(int connectSeconds, int readSeconds) {
        fconnecttimeout = connectSeconds;
        freadtimeout = readSeconds;
    }
    void setMaxBytes(qint64 v) { fmaxbytes = v; }
    void setKeepPending(bool v) { fkeeppending = v; }

    static constexpr int kProgressIntervalMs = 50;

signals:
    void Progresssettings(int maxwert, int minwert);
    void progressstep(int stepwert);
    void signalthreadende(bool signal);

protected:
    void run() override;

private:
    bool fthreaderror = false;
    QString ferrortext;
    QString ferrordetail;
    std::uint32_t ubytes = 0;
    QString furl;
    QString ffilename;
    QString fserverfilename;
    QString fserverpath;
    bool fhasproxy = false;
    QString fproxyserver;
    QString fproxyport;
    QString fagent = QStringLiteral("Autoupdate");
    int fconnecttimeout = 15;
    int freadtimeout = 30;
    qint64 fmaxbytes = -1;
    bool fkeeppending = false;
    std::unique_ptr<platform::SafeFileWriter> fpending;
};
