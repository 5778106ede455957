#pragma once

#include <QString>
#include <QStringList>

namespace platform::codepage {

// Reads a small text file (lists, index and configuration files) whole and decodes it with
// decodeText. `what` names the file for the user with its article ("Die Übersetzungsliste").
// Throws platform::Error naming the file when it is missing, not a regular file (a device or
// pipe could block or never end), unreadable, or larger than `maxBytes`: a large file is
// refused, never cut, so nothing is read from a part of it.
QString readTextFile(const QString& path, qint64 maxBytes, const QString& what);

// readTextFile split with platform::splitTextLines.
QStringList readTextLines(const QString& path, qint64 maxBytes, const QString& what);

// A byte count for a message: "1 MiB", "64 KiB" or "1000 Bytes".
QString byteLimitText(qint64 bytes);

} // namespace platform::codepage
