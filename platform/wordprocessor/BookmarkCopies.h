#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace platform::word {

// Bookmark names are unique in a document, and fields (REF, PAGEREF, formulas) find bookmarks
// by name. When the body is repeated once per record, each copy gets names of its own and the
// field instructions of that copy follow, so that a field of a record refers to that record.

// The name of a bookmark in the copy with the given sequence number: the first copy keeps the
// name, later ones get "_<sequence>" (cut to the 40 characters a word processor allows).
QString bookmarkNameForCopy(const QString& name, int sequence);

// Rewrites the words of a field instruction (outside quotes) that name a bookmark in
// `renamed` (keys in lower case: names are matched without regard to case). Returns whether
// the instruction changed.
bool renameBookmarkWords(QString& instruction, const QHash<QString, QString>& renamed);

// Whether a word of the instruction (outside quotes) names one of the bookmarks (lower case).
bool namesBookmark(const QString& instruction, const QSet<QString>& lowerNames);

} // namespace platform::word
