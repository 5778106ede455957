// Reads a workbook as the Excel import does: open, list the worksheets, take the used range of
// the first one and read every cell of it as text.
#include "platform/core/Error.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/SpreadsheetApp.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IN.xlsx\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    try {
        platform::sheet::SpreadsheetApp excel;
        platform::sheet::Workbook& book = excel.openWorkbook(QString::fromLocal8Bit(argv[1]));
        QStringList names;
        for (int i = 1; i <= book.worksheetCount(); ++i)
            names << book.worksheet(i).name();
        const platform::sheet::Worksheet& sheet = book.worksheet(1);
        const platform::sheet::CellRange used = sheet.usedRange();
        qint64 cells = 0, chars = 0;
        for (int r = used.firstRow; r <= used.lastRow; ++r)
            for (int c = used.firstColumn; c <= used.lastColumn; ++c) {
                chars += platform::sheet::cellText(sheet.cell(r, c)).size();
                ++cells;
            }
        std::printf("%s %s %lld cells %lld chars\n", names.join(u',').toUtf8().constData(),
                    used.address().toLatin1().constData(), static_cast<long long>(cells),
                    static_cast<long long>(chars));
    } catch (const platform::Error& e) {
        std::fprintf(stderr, "%s\n", e.fullText().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
