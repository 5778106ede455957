// Function-level figures of the spreadsheet engine (Google Benchmark).
#include "BenchData.h"

#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Workbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>
#include <zip.h>

using namespace platform::sheet;

namespace {

// benchdata counts rows and columns from 0, the worksheet from 1, hence the + 1 on both. Values go
// in as text, numbers included.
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
    // One text per kind of input: a decimal comma, digits with a leading zero, a word, a formula
    // and a plain number. The 5 in SetItemsProcessed is the length of this list and has to change
    // with it.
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
    // Counts cells: 10,000 rows of 15 fields are 150,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0) * benchdata::kFields);
}
BENCHMARK(BM_FillModel)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SaveXlsx(benchmark::State& state) {
    QTemporaryDir dir;
    // Built before the loop, so the figure covers saving alone; the iterations write over the same
    // file.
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

// The same table as a spreadsheet program saves it: every text in the shared-string table,
// the cells referring to it by index (the path where repeated texts are stored once).
void writeSharedStringsXlsx(const QString& path, int rows) {
    // Maps a text to its position in the shared-string table, counted from 0 in order of first
    // use; strings grows in the same order, which keeps the two in step.
    std::map<std::string, int> index;
    std::string strings, sheet;
    for (int r = 0; r < rows; ++r) {
        sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (int c = 0; c < benchdata::kFields; ++c) {
            const benchdata::Field f = benchdata::field(r, c);
            // The cells carry no reference of their own, so their order in the row gives the
            // column. Leaving one out works because empty texts occur in the last column alone; a
            // gap further left would shift the cells after it.
            if (f.text.empty())
                continue;
            if (f.number) {
                sheet += "<c><v>" + std::to_string(f.value) + "</v></c>";
                continue;
            }
            // emplace keeps an existing entry, so the size serves as index just for a new text.
            // Row 0 gives Müller 0 and Jürgen 1; row 1 adds Schmidt but finds Jürgen and refers to
            // 1 again.
            const auto [at, added] = index.emplace(f.text, int(index.size()));
            // Texts go into the XML unescaped, which holds as long as the table has no ampersand
            // or opening angle bracket in it.
            if (added)
                strings += "<si><t>" + f.text + "</t></si>";
            sheet += "<c t=\"s\"><v>" + std::to_string(at->second) + "</v></c>";
        }
        sheet += "</row>";
    }
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    // The parts refer to each other: _rels/.rels leads to the workbook, and the workbook's
    // relationships r1 and r2 lead to the sheet and the shared strings, so ids and targets have to
    // agree.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"_rels/.rels", "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"r1\" Type=\"" + rel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
             "\"><sheets><sheet name=\"Tabelle1\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"r1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Type=\"" + rel +
             "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + ns + "\">" + strings + "</sst>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + ns + "\"><sheetData>" + sheet + "</sheetData></worksheet>"},
    };
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // With 0 as its last argument zip_source_buffer leaves the buffer's ownership here, and libzip
    // reads it in zip_close; parts therefore has to live until then.
    for (const auto& [name, data] : parts)
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, data.data(), data.size(), 0), 0);
    zip_close(archive);
}

void BM_OpenSharedStringsXlsx(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.xlsx"));
    writeSharedStringsXlsx(path, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Workbook::open(path));
    state.SetItemsProcessed(state.iterations() * state.range(0) * benchdata::kFields);
}
BENCHMARK(BM_OpenSharedStringsXlsx)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
