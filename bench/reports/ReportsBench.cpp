// Report production for a class of 30 and of 1,000 pupils: the whole road from the class database
// to the merged document, the merge alone, and `zip` packing the merged document's unpacked parts
// (the yardstick the merge is held against). Peak memory is reported as the counter "peak_MB".
#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/core/ReportMerge.h"
#include "report-cards/core/ReportWorkbook.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sys/resource.h>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A class database with `pupils` pupils: the demo class, extended by copies with numbered names.
QString classWith(int pupils) {
    // Keeps the path per class size, so the three benchmarks share one database for 30 pupils and
    // one for 1,000.
    static std::map<int, QString> made;
    if (made.count(pupils))
        return made[pupils];
    const QString path = scratch().filePath(QStringLiteral("klasse-%1.sqlite").arg(pupils));
    host::createDemoClass(path);
    auto db = host::ClassDatabase::open(path, false);
    auto& c = db->connection();
    c.beginTrans();
    // Trims the demo class when it is larger than asked for; the loop below then fills up from the
    // number left. With 25 left and 30 wanted, it adds i = 25 to 29, Schüler0025 to Schüler0029.
    c.execute(QStringLiteral("DELETE FROM Namen WHERE Nummer > ?"), {pupils});
    const int have = db->pupils().recordCount();
    for (int i = have; i < pupils; ++i) {
        const QString name = QStringLiteral("Schüler%1").arg(i, 4, 10, QLatin1Char('0'));
        c.execute(
            QStringLiteral(
                "INSERT INTO Namen (Name, Vorname, Geschlecht, Geburtsdatum, Ort) VALUES (?, ?, ?, ?, ?)"),
            {name, QStringLiteral("Kind"), i % 2 ? QStringLiteral("W") : QStringLiteral("M"),
             QStringLiteral("2016-05-01"), QStringLiteral("Dresden")});
        // The report row repeats the pupil's Name and Vorname; of the marks only Deutsch varies,
        // from 1 to 6, so i = 25 gives 2.
        c.execute(QStringLiteral(
                      "INSERT INTO Zeugnis (NAME, VORNAME, Versetzt, Deutsch, Mathematik, Sachunterricht,"
                      " Englisch, Musik, Kunst, Sport, Religion) VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {name, QStringLiteral("Kind"), 1 + i % 6, 2.5, 3, 1.5, 2, 4, 1, 5});
    }
    c.commitTrans();
    made[pupils] = path;
    return path;
}

// Writes the workbook that the merge takes as its input. The path depends on the class size alone,
// so a repeated call writes to the same file, and the database object is released on return.
QString produceWorkbook(int pupils) {
    auto db = host::ClassDatabase::open(classWith(pupils), false);
    const tavikzeugnis::ReportValues values = tavikzeugnis::defaultReportValues(
        QStringLiteral("Grundschule am Elbufer"), QStringLiteral("3a"), QStringLiteral("Dresden"),
        QStringLiteral("Herr Brandt"), QStringLiteral("Frau Krause"), QDate(2026, 6, 26));
    const QString workbook = scratch().filePath(QStringLiteral("Steuerdatei-%1.xlsx").arg(pupils));
    tavikzeugnis::writeReportWorkbook(workbook, db->pupils(), &db->reportData(), db->subjects(),
                                      QStringLiteral(TAVIK_DEFINITIONS_SOURCE), values);
    return workbook;
}

// ru_maxrss is in kilobytes on Linux, hence the division by 1024. It is the highest value since
// the process began and does not fall again, so a benchmark run after a larger one shows at least
// that one's peak.
void peak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_DatabaseToMergedDocument(benchmark::State& state) {
    const int pupils = int(state.range(0));
    // Builds the class before the clock starts; the call inside produceWorkbook then finds it in
    // the map.
    classWith(pupils);
    for (auto _ : state) {
        const QString workbook = produceWorkbook(pupils);
        benchmark::DoNotOptimize(
            tavikzeugnis::mergeReports(QStringLiteral(TAVIK_ZEUGNIS_TEMPLATE), workbook, QString()));
    }
    peak(state);
}

void BM_MergeOnly(benchmark::State& state) {
    const QString workbook = produceWorkbook(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tavikzeugnis::mergeReports(QStringLiteral(TAVIK_ZEUGNIS_TEMPLATE), workbook,
                                                            QStringLiteral("Geschlecht,Name")));
    peak(state);
}

// `zip` packing the unpacked parts of the merged document (what any merge must at least write).
void BM_ZipPackMergedDocument(benchmark::State& state) {
    const QString workbook = produceWorkbook(int(state.range(0)));
    const QString merged =
        tavikzeugnis::mergeReports(QStringLiteral(TAVIK_ZEUGNIS_TEMPLATE), workbook, QString());
    const QString unpacked = scratch().filePath(QStringLiteral("unpacked-%1").arg(state.range(0)));
    // This function may be entered more than once per size, and unzip would ask before overwriting
    // parts left from the previous entry.
    QDir(unpacked).removeRecursively();
    QDir().mkpath(unpacked);
    if (QProcess::execute(QStringLiteral("unzip"),
                          {QStringLiteral("-q"), merged, QStringLiteral("-d"), unpacked}) != 0) {
        state.SkipWithError("unzip failed");
        return;
    }
    const QString out = scratch().filePath(QStringLiteral("zip-%1.docx").arg(state.range(0)));
    for (auto _ : state) {
        // zip updates an archive that already exists, so without this later iterations would do
        // different work.
        QFile::remove(out);
        QProcess zip;
        // Entry names in the archive are relative to this directory, which puts the document's
        // parts at its root as they were.
        zip.setWorkingDirectory(unpacked);
        zip.start(QStringLiteral("zip"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-r"),
                                          out, QStringLiteral(".")});
        // -1 waits without the default limit of 30 seconds. The packing runs in a child process,
        // so the elapsed time shows it and this process's CPU time doesn't.
        zip.waitForFinished(-1);
    }
}

BENCHMARK(BM_DatabaseToMergedDocument)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeOnly)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipPackMergedDocument)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication, whose constructor picks the platform plugin; the benchmarks then
    // need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    platform::word::setOpenMergedDocuments(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
