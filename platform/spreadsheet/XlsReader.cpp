#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

namespace platform::sheet {

Workbook readXls(const QString& path, const ReadLimits&) {
    throw Error(QStringLiteral("Excel-97-Arbeitsmappen werden noch nicht gelesen: \"%1\".").arg(path),
                QString());
}

} // namespace platform::sheet
