#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"

namespace platform::sheet {

Workbook readOds(const QString& path, const ReadLimits&) {
    throw Error(QStringLiteral("OpenDocument-Tabellen werden noch nicht gelesen: \"%1\".").arg(path),
                QString());
}

} // namespace platform::sheet
