#include "updater/autothread.h"

#include <QElapsedTimer>

TUrlthread::TUrlthread(QObject* parent) : QThread(parent) {}

TUrlthread::~TUrlthread() {
    wait();
}

void TUrlthread::run() {
    fthreaderror = true;
    try {
        updater::DownloadJob job;
        job.address = updater::downloadAddress(furl, fserverpath, fserverfilename);
        job.localFile = ffilename;
        job.agent = fagent;
        job.hasProxy = fhasproxy;
        job.proxyServer = fproxyserver;
        job.proxyPort = fproxyport;
        job.connectTimeout = fconnecttimeout;
        job.readTimeout = freadtimeout;
        job.maxBytes = fmaxbytes;
        job.keepPending = fkeeppending;

        // Each hand-over waits for the window thread; one per block would cost far more than
        // the transfer, so positions go over at most every kProgressIntervalMs.
        QElapsedTimer sinceHandOver;
        std::uint32_t handedOver = 0;
        ubytes = 0;
        auto outcome = updater::runDownload(
            job,
            [&](std::int32_t maximum) {
                emit Progresssettings(maximum, 0);
                sinceHandOver.start();
            },
            [&](std::uint32_t total) {
                ubytes = total;
                if (sinceHandOver.elapsed() >= kProgressIntervalMs) {
                    emit progressstep(static_cast<int>(ubytes));
                    handedOver = ubytes;
                    sinceHandOver.restart();
                }
            });
        if (ubytes != handedOver)
            emit progressstep(static_cast<int>(ubytes));
        fthreaderror = !outcome.ok;
        ferrortext = outcome.error;
        ferrordetail = outcome.detail;
        fpending = std::move(outcome.pending);
    } catch (const std::exception& e) {
        fthreaderror = true;
        ferrortext = QStringLiteral("Der Download ist fehlgeschlagen.");
        ferrordetail = QString::fromLocal8Bit(e.what());
    }
    emit signalthreadende(true);
}
