// Function-level figures of the spreadsheet engine (Google Benchmark).
#include "BenchData.h"

#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Workbook.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace platform::sheet;

namespace {

Workbook table(int rows) {
    Workbook book = Workbook::create();
    Worksheet& sheet = book.worksheet(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < benchdata::kFields; ++c)
            sheet.setCellText(r + 1, c + 1, QString::fromStdString(benchdata::field(r, c).text));
    return book;
}

void BM_TypeText(benchmark::State& state) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString texts[] = {QStringLiteral("12,5"), QStringLiteral("01067"), QStringLiteral("Müller"),
                             QStringLiteral("=1+2"), QStringLiteral("4711")};
    for (auto _ : state)
        for (const QString& t : texts)
            benchmark::DoNotOptimize(parseTypedText(t, german));
    state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_TypeText);

void BM_FillModel(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(table(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0) * benchdata::kFields);
}
BENCHMARK(BM_FillModel)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveXlsx(benchmark::State& state) {
    QTemporaryDir dir;
    const Workbook book = table(int(state.range(0)));
    for (auto _ : state)
        book.saveAs(dir.filePath(QStringLiteral("b.xlsx")));
    state.SetItemsProcessed(state.iterations() * state.range(0) * benchdata::kFields);
}
BENCHMARK(BM_SaveXlsx)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenXlsx(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xlsx"));
    table(int(state.range(0))).saveAs(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(Workbook::open(path));
    state.SetItemsProcessed(state.iterations() * state.range(0) * benchdata::kFields);
}
BENCHMARK(BM_OpenXlsx)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
