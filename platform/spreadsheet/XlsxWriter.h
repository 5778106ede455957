#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>

namespace platform::sheet {

// The number formats the writer gives to cells holding a date, a date and time, or a time of day.
// The caller picks them when a spreadsheet program should show the values in a particular way
// (for example "DD.MM.YYYY", which sorts as a date in every program).
struct XlsxNumberFormats {
    QString date = QStringLiteral("dd.mm.yyyy");
    QString dateTime = QStringLiteral("dd.mm.yyyy hh:mm:ss");
    QString time = QStringLiteral("hh:mm:ss");
};

// Writes `book` as an Office Open XML workbook through a temporary file beside `path`.
// `progress` is called every few thousand cells with the cells written and their total.
// Texts become string cells, numbers number cells, booleans boolean cells, and dates and times
// numbers with the matching format of `formats`.
void writeXlsx(const Workbook& book, const QString& path, const Progress& progress = {},
               const XlsxNumberFormats& formats = {});

} // namespace platform::sheet
