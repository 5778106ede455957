// How long a teacher waits for tavikhost's main window: opening a class of 2,000 pupils until the
// window is shown and its tables are filled, and reading the class again after an import has
// added 20,000 pupils (what the window does when an add-on window closes).
#include "host/app/MainWindow.h"
#include "host/core/AddonHost.h"
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "host/core/HostApplication.h"
#include "host/core/HostCallback.h"
#include "platform/data/Connection.h"
#include "platform/widgets/AppStyler.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

// One directory for the whole process, deleted with its databases when the program ends.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The demo class with generated pupils (and their report rows) up to `pupils`.
QString classWith(int pupils) {
    // Google Benchmark may call a benchmark function several times while it looks for an iteration
    // count; the map lets later calls reuse the file built for the same size.
    static std::map<int, QString> made;
    if (made.count(pupils))
        return made[pupils];
    const QString path = scratch().filePath(QStringLiteral("klasse-%1.sqlite").arg(pupils));
    host::createDemoClass(path);
    auto c = platform::data::Connection::openSqlite(path, false);
    c->beginTrans();
    // Starts at 25, so 2000 pupils mean 1975 added rows, the first named Schüler00025. The number
    // counts on the demo class bringing 25 pupils of its own.
    for (int i = 25; i < pupils; ++i) {
        const QString name = QStringLiteral("Schüler%1").arg(i, 5, 10, QLatin1Char('0'));
        c->execute(
            QStringLiteral("INSERT INTO Namen (Name, Vorname, Geschlecht, Geburtsdatum, Strasse, PLZ, Ort,"
                           " Telefon, Fahrschueler, Geschwister) VALUES (?, 'Kind', ?, '2016-05-01',"
                           " 'Hauptstraße 1', '01067', 'Dresden', '0351 1', 0, 1)"),
            {name, i % 2 ? QStringLiteral("W") : QStringLiteral("M")});
        c->execute(
            QStringLiteral("INSERT INTO Zeugnis (NAME, VORNAME, Versetzt, Deutsch, Mathematik) VALUES (?,"
                           " 'Kind', 1, ?, 2.5)"),
            {name, 1 + i % 6});
    }
    c->commitTrans();
    made[pupils] = path;
    return path;
}

// The members depend on each other in declaration order: cb takes *db, and addons takes app and
// cb. C++ constructs them in that order and destroys them in reverse, so moving a member can hand
// out an unbuilt one.
struct Host {
    explicit Host(const QString& path)
        : db(host::ClassDatabase::open(path, false)),
          cb(new host::HostCallback(*db, platform::AppStyler::office2013Gray())),
          addons(scratch().path(), app, cb.get()) {}
    std::unique_ptr<host::ClassDatabase> db;
    tavik::InterfaceRef<tavik::Icallback> cb;
    host::HostApplication app;
    host::AddonHost addons;
};

void BM_OpenClassToUsableWindow(benchmark::State& state) {
    const QString path = classWith(int(state.range(0)));
    for (auto _ : state) {
        Host h(path);
        // Declared after h, so it is destroyed before the database and add-on host it was given.
        host::MainWindow window(*h.db, h.addons, h.app);
        window.show();
        // Runs the events that show() has queued; without it the iteration would end before the
        // window has handled them.
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.pupilView()->model()->rowCount());
    }
}

void BM_RefreshAfterImport(benchmark::State& state) {
    // The class is complete before the window opens, and nothing is imported in the loop, so a
    // pass measures rereading 20,025 pupils.
    const QString path = classWith(int(state.range(0)));
    Host h(path);
    host::MainWindow window(*h.db, h.addons, h.app);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.refreshPupils();
        QApplication::processEvents();
        benchmark::DoNotOptimize(window.pupilView()->model()->rowCount());
    }
}

} // namespace

BENCHMARK(BM_OpenClassToUsableWindow)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterImport)->Arg(20025)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Read by the QApplication constructor, so it has to be set earlier; a platform given from
    // outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
