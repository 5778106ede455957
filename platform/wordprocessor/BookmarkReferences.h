#pragma once

#include "platform/wordprocessor/WordXml.h"

#include <QHash>
#include <QSet>
#include <QString>

// The field instructions of a record's copy follow the copy's renamed bookmarks.
namespace platform::word::docx {

// A field instruction (an instruction run or a simple field) that names a bookmark of `renamed`
// is made to name its new name.
void renameBookmarkReference(const pugi::xml_node& node, const Names& n,
                             const QHash<QString, QString>& renamed);

// The same for every field instruction under `root`.
void renameBookmarkReferences(const pugi::xml_node& root, const Names& n,
                              const QHash<QString, QString>& renamed);

// Whether an instruction under `root` names one of the bookmarks (lower-case names).
bool refersToBookmarks(const pugi::xml_node& root, const Names& n, const QSet<QString>& lowerNames);

} // namespace platform::word::docx
