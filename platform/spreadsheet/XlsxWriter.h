#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>

namespace platform::sheet {

// Writes `book` as an Office Open XML workbook through a temporary file beside `path`.
// `progress` is called every few thousand cells with the cells written and their total.
void writeXlsx(const Workbook& book, const QString& path, const Progress& progress = {});

} // namespace platform::sheet
