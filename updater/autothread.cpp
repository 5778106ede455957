/*
 * Runs one download on a worker thread, reports its progress through signals and keeps the outcome
 * for reading after the end signal.
 */
#include "updater/autothread.h"

#include "platform/core/Pacer.h"

TUrlthread::TUrlthread(QObject* parent) : QThread(parent) {}

// With blocking connections the window thread must have handled the end signal before it destroys
// this object; otherwise each thread would wait for the other.
TUrlthread::~TUrlthread() {
    wait();
}

void TUrlthread::run() {
    foutcome = {};
    try {
        updater::DownloadJob job = fjob;
        if (job.address.isEmpty())
            job.address = updater::downloadAddress(furl, fserverpath, fserverfilename);

        // Each hand-over waits for the window thread; one per block would cost far more than
        // the transfer, so positions go over at most every kProgressIntervalMs.
        platform::Pacer handOver{std::chrono::milliseconds(kProgressIntervalMs)};
        std::uint32_t handedOver = 0;
        ubytes = 0;
        foutcome = updater::runDownload(
            job,
            [&](std::int32_t maximum) {
                emit Progresssettings(maximum, 0);
                handOver.restart();
            },
            [&](std::uint32_t total) {
                ubytes = total;
                if (handOver.due()) {
                    emit progressstep(static_cast<int>(ubytes));
                    handedOver = ubytes;
                }
            });
        // Blocks that arrived within the last interval are still unreported: with 65536 handed
        // over and 70000 loaded, this sends 70000.
        if (ubytes != handedOver)
            emit progressstep(static_cast<int>(ubytes));
    } catch (const std::exception& e) {
        foutcome.ok = false;
        foutcome.error = QStringLiteral("Der Download ist fehlgeschlagen.");
        foutcome.detail = QString::fromLocal8Bit(e.what());
    }
    // Outside the try block, so a failed download also ends the creator's waiting.
    emit signalthreadende(true);
}
