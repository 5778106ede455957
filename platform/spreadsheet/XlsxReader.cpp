#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

namespace platform::sheet {

Workbook readXlsx(const QString& path, const ReadLimits&) {
    throw Error(QStringLiteral("Noch nicht verfügbar"), path);
}

} // namespace platform::sheet
