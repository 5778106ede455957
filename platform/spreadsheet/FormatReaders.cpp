#include "platform/spreadsheet/FormatReaders.h"

#include "platform/core/Error.h"

namespace platform::sheet {

Workbook readWorkbookFile(const QString& path, const ReadLimits& limits) {
    return readXlsx(path, limits);
}

} // namespace platform::sheet
