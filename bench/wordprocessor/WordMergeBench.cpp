// The merge of a class into the two-page report template, against the time zip needs to pack
// the finished document's files (zip -r, default compression), side by side.
#include "BenchSupport.h"

#include "platform/wordprocessor/MergeEngine.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_Merge(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("vorlage.docx"));
    wordbench::packTemplate(tpl);
    const platform::word::MergeTable data = wordbench::classData(int(state.range(0)));
    const QString out = dir.filePath(QStringLiteral("Zeugnisse.docx"));
    for (auto _ : state)
        platform::word::mergeDocument(tpl, data, out);
    state.counters["records"] = double(state.range(0));
    state.counters["output_kB"] = double(QFileInfo(out).size()) / 1024.0;
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_ZipPack(benchmark::State& state) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("vorlage.docx"));
    wordbench::packTemplate(tpl);
    const QString merged = dir.filePath(QStringLiteral("Zeugnisse.docx"));
    platform::word::mergeDocument(tpl, wordbench::classData(int(state.range(0))), merged);
    const QString files = dir.filePath(QStringLiteral("files"));
    wordbench::unpack(merged, files);
    const QString zipped = dir.filePath(QStringLiteral("packed.zip"));
    for (auto _ : state) {
        QFile::remove(zipped);
        QProcess zip;
        zip.setWorkingDirectory(files);
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-r"), QStringLiteral("-q"), zipped, QStringLiteral(".")});
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
            state.SkipWithError("zip failed");
    }
    state.counters["records"] = double(state.range(0));
}

BENCHMARK(BM_Merge)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipPack)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
