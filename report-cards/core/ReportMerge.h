#pragma once

#include <QString>

namespace tavikzeugnis {

class Tword;

// Throws platform::Error with a German message naming the template when `pfad` is empty (a slot
// whose value exists but holds no path) or names no file.
void checkTemplatePath(const QString& caption, const QString& pfad);

// The mail merge of the report add-on through `word`: make it visible, open the template, set the
// sort order, attach the saved workbook, merge (pause off) and close the template without saving.
// Returns the path of the merged document, which the word processor saved beside the workbook.
// Errors of the word processor (a damaged template, a field or sort column the workbook lacks)
// come through as platform::Error.
QString mergeReports(Tword& word, const QString& templatePath, const QString& workbookPath,
                     const QString& order);

// The same with a word processor of its own, released however the merge ends.
QString mergeReports(const QString& templatePath, const QString& workbookPath, const QString& order);

} // namespace tavikzeugnis
