// Reading the update information file: the time grows in proportion to the number of sections
// (each name is found through a hash), so the largest file the updater accepts (4 MB, some
// 300,000 sections) is read in a fraction of a second.
#include "updater/core/IniFile.h"
#include "updater/core/Version.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray sections(int count) {
    QByteArray ini;
    for (int i = 0; i < count; ++i)
        ini += "[1." + QByteArray::number(i / 1000) + "." + QByteArray::number(i % 1000) +
               ".0]\r\n2.0.0.0=p\r\n";
    return ini;
}

void BM_ReadUpdateInformation(benchmark::State& state) {
    const QByteArray ini = sections(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const updater::IniFile file = updater::IniFile::parse(ini);
        benchmark::DoNotOptimize(
            updater::checkversions(file, QStringLiteral("1.0.0.0"), QStringLiteral("/dl/")));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadUpdateInformation)->RangeMultiplier(4)->Range(1 << 12, 1 << 18)->Complexity();

} // namespace

BENCHMARK_MAIN();
