// Downloads one file the way dizevezod does: a TUrlthread whose range, progress and end are
// handed to the window thread, which updates a progress bar and waits in an event loop.
// Usage: tavikupdater_download_bench HOST:PORT SERVERPATH FILE TARGET
#include "updater/autothread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "Aufruf: %s HOST:PORT SERVERPFAD DATEI ZIEL\n", argv[0]);
        return 2;
    }
    QProgressBar bar;
    bar.resize(516, 20);
    bar.show();
    TUrlthread worker;
    worker.seturl(QString::fromLocal8Bit(argv[1]));
    worker.setserverpath(QString::fromLocal8Bit(argv[2]));
    worker.setserverfilename(QString::fromLocal8Bit(argv[3]));
    worker.setfilename(QString::fromLocal8Bit(argv[4]));
    int handOvers = 0;
    QEventLoop loop;
    QObject::connect(
        &worker, &TUrlthread::Progresssettings, &bar,
        [&](int max, int min) {
            bar.setValue(0);
            bar.setRange(min, max);
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &worker, &TUrlthread::progressstep, &bar,
        [&](int pos) {
            ++handOvers;
            bar.setValue(pos);
            bar.repaint();
        },
        Qt::BlockingQueuedConnection);
    QObject::connect(
        &worker, &TUrlthread::signalthreadende, &bar, [&](bool) { loop.quit(); }, Qt::BlockingQueuedConnection);
    QElapsedTimer clock;
    clock.start();
    worker.start();
    loop.exec();
    worker.wait();
    std::fprintf(stderr, "%s in %lld ms, %d Fortschrittsmeldungen\n", worker.threaderror() ? "Fehler" : "fertig",
                 static_cast<long long>(clock.elapsed()), handOvers);
    if (worker.threaderror())
        std::fprintf(stderr, "%s\n", qPrintable(worker.errortext()));
    return worker.threaderror() ? 1 : 0;
}
