#pragma once

#include <QString>
#include <QStringList>

// The rules of the help folder and its index file, without any widget: reading the index file,
// finding the page of a topic number and building page paths.
namespace lxhilfe {

// The largest index file that is read. A help index holds a few hundred short lines; anything
// bigger is not an index file, and reading it would only cost time and memory.
inline constexpr qint64 kMaxIndexFileBytes = 1024 * 1024;

// Reads the lines of an index file. A byte-order mark selects UTF-8 or UTF-16, otherwise the
// text is UTF-8 when valid and Windows-1252 (the ANSI code page the help files are written in)
// when not. A file that is missing, not a regular file or larger than `maxBytes` throws
// platform::Error naming the file (and the limit); one that holds NUL characters is no text
// file and gives no lines.
QStringList loadIndexLines(const QString& path, qint64 maxBytes = kMaxIndexFileBytes);
// loadIndexLines for the help window, which has no place for a reason: a file it cannot read
// gives no lines, so it behaves like an index without any topic.
QStringList readIndexLines(const QString& path, qint64 maxBytes = kMaxIndexFileBytes);

// The page of `topic`: the text after the first "=" of the first line whose text before it is
// the topic written in decimal. Lines without "=" never match. Empty when no line matches.
QString topicValue(const QStringList& lines, int topic);

// The file-name part of a path written with "/" or "\" separators.
QString fileNamePart(const QString& path);

// The folder part of a path including its trailing separator; empty for a bare file name.
QString folderPart(const QString& path);

// `folder` in native separators with one trailing separator, so that a page joined to it is one
// path in one style ("C:\Hilfe\seite.html", never "C:/Hilfe\seite.html"). An empty folder gives
// just the separator.
QString withTrailingSeparator(const QString& folder);

// Turns the "\" separators of an index entry written on Windows into the native ones.
QString nativeSeparators(const QString& relativePath);

// A page path may name a place on the page after "#" ("hauptfenster.html#klasse"): the file
// without it, and the place (empty when there is none). A path that names an existing file as it
// stands has no place, whatever it contains.
QString pageFile(const QString& pagePath);
QString pageAnchor(const QString& pagePath);

// The page a topic opens: the folder of the index file plus the entry, in native separators, or
// empty when the index holds no entry for the topic.
QString topicPagePath(const QString& indexFilePath, const QStringList& lines, int topic);

} // namespace lxhilfe
