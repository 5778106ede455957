#pragma once

#include "platform/wordprocessor/MergeEngine.h"
#include "platform/wordprocessor/MergeTable.h"

#include <QString>
#include <functional>

namespace platform::word::odt {

// True when `path` names an OpenDocument text (.odt, .ott), which mergeOdtDocument merges.
bool isOdtTemplate(const QString& path);

// Throws platform::Error with a German message unless `path` is an OpenDocument text package
// that can be read: missing, not a zip package, another kind of document, encrypted with a
// password, or damaged.
void checkOdtTemplate(const QString& path);

// "Merge to new document" for OpenDocument texts: every record of `data` gets a copy of the
// template's text, starting on a new page, with LibreOffice's mail-merge fields bound to the
// sheet `tableName` replaced by their results (see OdtFields). Page numbers in headers and
// footers count each record's pages from 1 (as page variables, which LibreOffice lays out
// without blank pages). Headers and footers that hold merge fields or a page count get a page
// style per record (and so does a page style leading to one). A template with text:page-count
// ("Seite 1 von N") is laid out once by LibreOffice headless to find the page each record begins
// on, and each record's count is written as text; without LibreOffice (or when that fails) the
// count reads "?" and MergeResult::notes says why in German. Writes ONE .odt to `outputPath`
// (beside it, renamed when complete). Errors are platform::Error with German messages.
MergeResult mergeOdtDocument(const QString& templatePath, const MergeTable& data, const QString& tableName,
                             const QString& outputPath, const MergeLimits& limits = {},
                             const std::function<void(int done, int total)>& progress = {});

} // namespace platform::word::odt
