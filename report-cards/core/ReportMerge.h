#pragma once

#include <QString>

namespace platform::sheet {
class Workbook;
}

namespace tavikzeugnis {

class Tword;
struct TemplateSlot;

// Throws platform::Error with a German message naming the template when `pfad` is empty (a slot
// whose value exists but holds no path) or names no file.
void checkTemplatePath(const QString& caption, const QString& pfad);

// The mail merge of the report add-on through `word`: make it visible, open the template, set the
// sort order, attach the saved workbook, merge (pause off), read the path of the merged document
// (the active document's "FullName") and close the template without saving. Returns that path.
// Errors of the word processor (a damaged template, a field or sort column the workbook lacks)
// come through as platform::Error.
QString mergeReports(Tword& word, const QString& templatePath, const QString& workbookPath,
                     const QString& order);

// The same with a word processor of its own, released however the merge ends.
QString mergeReports(const QString& templatePath, const QString& workbookPath, const QString& order);

// The command line's merge: the same merge into a new document beside `workbookPath` as above,
// with the report workbook `book` that the caller saves there read from memory instead of from
// the file (the word processor is not involved, so nothing is opened).
QString mergeReports(const QString& templatePath, const QString& workbookPath,
                     const platform::sheet::Workbook& book, const QString& order);

// The template a merge uses: without marks, a template that needs them gives way to its twin
// "<name> ohne Noten" in the same folder where there is one (the shipped class 3 and 4 templates
// show a grade table; their twins do without); otherwise `templatePath` itself.
QString templateForMerge(const QString& templatePath, bool withMarks);

// What the template dialog's start does: without a chosen template (null) it only makes the word
// processor visible and returns an empty path; otherwise it checks the template's path and runs
// mergeReports, so the word processor gets exactly the calls of mergeReports.
QString startMerge(Tword& word, const TemplateSlot* chosen, const QString& workbookPath, const QString& order,
                   bool withMarks = true);

} // namespace tavikzeugnis
