#pragma once

#include "platform/wordprocessor/MergeTable.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace platform::word {

// Limits that keep a hostile template from exhausting memory or the stack.
struct MergeLimits {
    // A part of the template that inflates past this many bytes is refused.
    qint64 maxEntryBytes = qint64(256) * 1024 * 1024;
    // Fields nested deeper than this are refused.
    int maxFieldDepth = 64;
    // The merge may not write more than this many bytes of XML in all its parts; a main part
    // whose copies cannot fit is refused before it is parsed.
    qint64 maxOutputBytes = qint64(1024) * 1024 * 1024;
    // Threads that merge records beside the one that finishes and writes them; 0 lets the
    // machine's cores decide (up to four for a large merge). A template whose fields move on
    // to another record or skip one (NEXT, NEXTIF, SKIPIF) is merged by one thread whatever
    // is set. The document is the same for every number.
    int threads = 0;
    // An OpenDocument template with a page count ("Seite 1 von N") is laid out once by
    // LibreOffice to count each record's pages; false runs no outside program and the counts
    // read "?" (fuzzing).
    bool countPagesWithLibreOffice = true;
};

struct MergeResult {
    // Records that produced a section (records skipped by SKIPIF are not counted).
    int mergedRecords = 0;
    // What the user should know about the document although it was written (German): what it
    // could not show as the template asks, and why.
    QStringList notes;
};

// "Merge to new document": merges every record of `data` into the .docx (or .dotx/.docm)
// main document `templatePath` and writes ONE new document to `outputPath`, one section per
// record, the template's headers and footers merged per record. Fields handled: MERGEFIELD
// (\b \f \* \@ \#), IF, NEXT, NEXTIF, SKIPIF, MERGEREC, MERGESEQ; every other field stays a field.
// The output is written beside the target and renamed over it when complete. Errors are
// platform::Error with a German message (a field naming a missing column, a damaged template,
// data without records, ...). `progress` (may be empty) is called with (done, total) records.
MergeResult mergeDocument(const QString& templatePath, const MergeTable& data, const QString& outputPath,
                          const MergeLimits& limits = {},
                          const std::function<void(int done, int total)>& progress = {});

} // namespace platform::word
