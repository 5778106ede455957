#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>

namespace platform::sheet {

// Picks the reader by the file's first bytes and extension.
Workbook readWorkbookFile(const QString& path, const ReadLimits& limits);

// One reader per file format; each throws Error with a German message.
Workbook readXlsx(const QString& path, const ReadLimits& limits);
Workbook readOds(const QString& path, const ReadLimits& limits);
// A flat OpenDocument spreadsheet (.fods: <office:document> in one XML file).
Workbook readFlatOds(const QString& path, const ReadLimits& limits);
Workbook readXls(const QString& path, const ReadLimits& limits);

} // namespace platform::sheet
