#pragma once

#include "platform/spreadsheet/FastXmlScanner.h"
#include "platform/zip/ZipPackage.h"

#include <QString>
#include <functional>

class QXmlStreamReader;

namespace platform::sheet {

// Parses an XML entry of a workbook package with a streaming reader fed chunk by chunk;
// `onToken` is called after every token (the reader's current token). Malformed XML throws
// Error naming the part as damaged.
void streamXml(const zip::ZipPackage& package, const QString& name,
               const std::function<void(QXmlStreamReader& xml)>& onToken);

// Feeds an XML entry to the fast scanner; malformed XML throws Error.
void streamFastXml(const zip::ZipPackage& package, const QString& name, FastXmlScanner::Handler& handler);

} // namespace platform::sheet
