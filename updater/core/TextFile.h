#pragma once

#include <QByteArray>
#include <QString>

namespace updater {

// Turns the bytes of a text file into text the way the updater's files are read: a byte-order
// mark selects UTF-8 or UTF-16 (and is dropped); otherwise the text is UTF-8 when it is valid
// UTF-8 (the system code page here) and Windows-1252 when it is not (files made on Windows).
QString decodeTextFile(const QByteArray& bytes);

// Splits text into lines at LF, CR LF or CR.
QStringList splitLines(const QString& text);

} // namespace updater
