// The merge of a class into the shipped OpenDocument report template ("Zeugnis 3. Klasse 2. HJ",
// a grade table, conditional text, hidden paragraphs and a footer with fields), against the time
// zip needs to pack the merged document's unpacked files (zip -r, default compression).
#include "BenchSupport.h"

#include "platform/wordprocessor/PdfExport.h"
#include "platform/wordprocessor/odt/OdtMerge.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

const QString kTemplate = QStringLiteral(TAVIK_ODT_BENCH_TEMPLATE);

platform::word::MergeTable reportClass(int pupils) {
    platform::word::MergeTable t;
    t.headings = QStringList{QStringLiteral("Name"),
                             QStringLiteral("Vorname"),
                             QStringLiteral("Geschlecht"),
                             QStringLiteral("Geburtsdatum"),
                             QStringLiteral("Schule"),
                             QStringLiteral("Klassenstufe"),
                             QStringLiteral("Schuljahr"),
                             QStringLiteral("Neue_Klasse"),
                             QStringLiteral("Konferenzbeschluss"),
                             QStringLiteral("Wiederbeginn"),
                             QStringLiteral("Uhrzeit"),
                             QStringLiteral("Datum"),
                             QStringLiteral("Schulort"),
                             QStringLiteral("Schulleiter"),
                             QStringLiteral("Geschlecht_Schulleiter"),
                             QStringLiteral("Klassenlehrer"),
                             QStringLiteral("Geschlecht_Klassenlehrer"),
                             QStringLiteral("Versetzt")};
    const QStringList subjects = {QStringLiteral("Deutsch"),        QStringLiteral("Mathematik"),
                                  QStringLiteral("Sachunterricht"), QStringLiteral("Englisch"),
                                  QStringLiteral("Musik"),          QStringLiteral("Kunst"),
                                  QStringLiteral("Sport"),          QStringLiteral("Religion")};
    t.headings += subjects;
    const QStringList words = {QStringLiteral("sehr gut"), QStringLiteral("gut"),
                               QStringLiteral("befriedigend"), QStringLiteral("ausreichend")};
    for (int i = 0; i < pupils; ++i) {
        QVariantList row{QStringLiteral("Name%1").arg(i),
                         QStringLiteral("Vorname%1").arg(i),
                         i % 2 ? QStringLiteral("W") : QStringLiteral("M"),
                         QStringLiteral("15.03.2016"),
                         QStringLiteral("Grundschule am Elbufer"),
                         QStringLiteral("3a"),
                         QStringLiteral("2026 / 2027"),
                         QStringLiteral("4"),
                         QStringLiteral("24.06.2027"),
                         QStringLiteral("09.08.2027"),
                         QStringLiteral("9:00 - 12:45"),
                         QStringLiteral("26.06.2027"),
                         QStringLiteral("Dresden"),
                         QStringLiteral("Herr Dr. Michael Brandt"),
                         QStringLiteral("M"),
                         QStringLiteral("Frau Sabine Krause"),
                         QStringLiteral("W"),
                         i % 7 ? QStringLiteral("X") : QString()};
        for (int s = 0; s < subjects.size(); ++s)
            row << words[(i + s) % words.size()];
        t.rows << row;
    }
    return t;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_OdtMerge(benchmark::State& state) {
    QTemporaryDir dir;
    const platform::word::MergeTable data = reportClass(int(state.range(0)));
    const QString out = dir.filePath(QStringLiteral("Zeugnisse.odt"));
    for (auto _ : state)
        platform::word::odt::mergeOdtDocument(kTemplate, data, QStringLiteral("Tabelle1"), out);
    state.counters["records"] = double(state.range(0));
    state.counters["output_kB"] = double(QFileInfo(out).size()) / 1024.0;
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_OdtZipPack(benchmark::State& state) {
    QTemporaryDir dir;
    const QString merged = dir.filePath(QStringLiteral("Zeugnisse.odt"));
    platform::word::odt::mergeOdtDocument(kTemplate, reportClass(int(state.range(0))),
                                          QStringLiteral("Tabelle1"), merged);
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

// A template with "Seite x von N": the merge lays the document out once with LibreOffice to count
// each report's pages. Against one PDF export of the merged document, which the layout pass
// costs about.
platform::word::MergeTable pageCountClass(int pupils) {
    platform::word::MergeTable t;
    t.headings = QStringList{QStringLiteral("Vorname"), QStringLiteral("Bemerkung")};
    for (int i = 0; i < pupils; ++i)
        t.rows << QVariantList{QStringLiteral("Vorname%1").arg(i), QString(i % 3 * 40, QLatin1Char('\n'))};
    return t;
}

void BM_OdtMergePageCount(benchmark::State& state) {
    QTemporaryDir dir;
    const platform::word::MergeTable data = pageCountClass(int(state.range(0)));
    const QString out = dir.filePath(QStringLiteral("Zeugnisse.odt"));
    for (auto _ : state)
        platform::word::odt::mergeOdtDocument(QStringLiteral(TAVIK_ODT_PAGE_COUNT_TEMPLATE), data,
                                              QStringLiteral("Tabelle1"), out);
    state.counters["records"] = double(state.range(0));
}

void BM_OdtPdfExport(benchmark::State& state) {
    QTemporaryDir dir;
    const QString merged = dir.filePath(QStringLiteral("Zeugnisse.odt"));
    platform::word::odt::mergeOdtDocument(QStringLiteral(TAVIK_ODT_PAGE_COUNT_TEMPLATE),
                                          pageCountClass(int(state.range(0))), QStringLiteral("Tabelle1"),
                                          merged);
    for (auto _ : state)
        QFile::remove(platform::word::exportPdf(merged));
    state.counters["records"] = double(state.range(0));
}

BENCHMARK(BM_OdtMerge)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdtZipPack)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdtMergePageCount)->Arg(30)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdtPdfExport)->Arg(30)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
