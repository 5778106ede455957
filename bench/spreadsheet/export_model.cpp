// Writes the benchmark table through the spreadsheet engine, as the Excel export does: every
// value handed over as text, typed into its cell, then saved as .xlsx.
#include "BenchData.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/SpreadsheetApp.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.xlsx\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    try {
        platform::sheet::SpreadsheetApp excel;
        platform::sheet::Worksheet& sheet = excel.addWorkbook().worksheet(1);
        for (int c = 0; c < benchdata::kFields; ++c)
            sheet.setCellText(1, c + 1, QStringLiteral("Feld%1").arg(c + 1));
        for (int r = 0; r < benchdata::kRows; ++r)
            for (int c = 0; c < benchdata::kFields; ++c)
                sheet.setCellText(r + 2, c + 1, QString::fromStdString(benchdata::field(r, c).text));
        excel.activeWorkbook().saveAs(QString::fromLocal8Bit(argv[1]));
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", e.fullText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
