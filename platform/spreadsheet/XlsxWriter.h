#pragma once

#include <QString>

namespace platform::sheet {

class Workbook;

// Writes `book` as an Office Open XML workbook through a temporary file beside `path`.
void writeXlsx(const Workbook& book, const QString& path);

} // namespace platform::sheet
