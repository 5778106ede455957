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

    bool threaderror() const { return !foutcome.ok; }
    // The German reason of a failure.
    const QString& errortext() const { return foutcome.error; }
    // The whole outcome (reason, developer detail, the pending file with setKeepPending); taken
    // once after the end.
    updater::DownloadOutcome takeOutcome() { return std::move(foutcome); }

    // The whole download at once; the address is the job's, not built from url and paths.
    void setjob(updater::DownloadJob job) { fjob = std::move(job); }
    void seturl(const QString& v) { furl = v; }
    void setfilename(const QString& v) { fjob.localFile = v; }
    void setserverfilename(const QString& v) { fserverfilename = v; }
    void setserverpath(const QString& v) { fserverpath = v; }
    void sethasproxy(bool v) { fjob.hasProxy = v; }
    void setproxyserver(const QString& v) { fjob.proxyServer = v; }
    void setproxyport(const QString& v) { fjob.proxyPort = v; }
    void setAgent(const QString& v) { fjob.agent = v; }
    void setTimeouts(int connectSeconds, int readSeconds) {
        fjob.connectTimeout = connectSeconds;
        fjob.readTimeout = readSeconds;
    }
    void setMaxBytes(qint64 v) { fjob.maxBytes = v; }
    void setKeepPending(bool v) { fjob.keepPending = v; }

    static constexpr int kProgressIntervalMs = 50;

signals:
    void Progresssettings(int maxwert, int minwert);
    void progressstep(int stepwert);
    void signalthreadende(bool signal);

protected:
    void run() override;

private:
    updater::DownloadJob fjob;
    updater::DownloadOutcome foutcome;
    std::uint32_t ubytes = 0;
    // Without setjob the address is built from these, as the window's design names them.
    QString furl;
    QString fserverfilename;
    QString fserverpath;
};
