#pragma once

#include "platform/wordprocessor/Automation.h"
#include "platform/wordprocessor/MergeEngine.h"

#include <QList>
#include <QString>
#include <functional>

namespace platform::sheet {
class Workbook;
}

namespace platform::word {

// The word processor behind "Word.Application", with the members a mail-merge driver needs:
//
//   Application  "Visible" (get/put), "Documents", "ActiveDocument", "Name", "Quit"
//   Documents    "Count", "Open"(FileName, ...), "Item"(index | name | document), "Add"
//   Document     "MailMerge", "Close"(SaveChanges, ...), "FullName", "Name", "Path", "Activate"
//   MailMerge    "OpenDataSource"(Name, 12 x ..., SQLStatement1 at position 14, ...),
//                "Destination" (get/put; 0 = new document, the only one supported),
//                "Execute"(Pause), "DataSourceName", "SQLStatement"
//
// Execute merges the active document with the data source into a new document. The result is
// saved beside the data workbook as "<workbook base name> - <template base name>.docx"; a
// document of that name is never replaced (it may have been edited): the next free name
// "... (2).docx", "(3)", ... is taken instead. The result becomes the active document (its
// "FullName" is the path used). When the application is visible,
// the saved document is then opened with the desktop's default program, unless opening is
// switched off by setOpenMergedDocuments(false) (tests and the command line do that).
class Application;

// Whether a visible application opens merged documents with the desktop's default program.
// On by default; process-wide.
void setOpenMergedDocuments(bool on);
bool openMergedDocuments();

// How a merged document is opened (default: QDesktopServices::openUrl). Replaceable, e.g. to
// observe the call; an empty function restores the default.
using DocumentOpener = std::function<void(const QString& path)>;
void setDocumentOpener(DocumentOpener opener);

// The file the latest merge of `templatePath` with `workbookPath` in this process was saved
// under (the merged document's "FullName"); before any such merge, the first name tried.
QString mergedDocumentPath(const QString& workbookPath, const QString& templatePath);

// What the latest merge of `templatePath` with `workbookPath` in this process has to tell the
// user although the document was written (MergeResult::notes, German); empty before one.
QStringList mergeNotes(const QString& workbookPath, const QString& templatePath);

// What "MailMerge.Execute" does, for a caller that holds the data workbook in memory and saves
// it to `workbookPath` itself (it may still be being written): `workbook` is read as Execute
// reads the saved file with `query` (the text "OpenDataSource" takes), so nothing is read back.
// The same free name beside the workbook, the same record for mergedDocumentPath(); the
// document is not opened. Returns the merged document's path.
QString mergeWorkbook(const QString& templatePath, const QString& workbookPath,
                      const sheet::Workbook& workbook, const QString& query);

// A new, invisible word processor with no documents (what createObject("Word.Application")
// returns).
DispatchPtr createWordApplication();

} // namespace platform::word
