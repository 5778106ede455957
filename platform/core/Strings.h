#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Removes one pair of enclosing quotes (both " or both ') from a text; anything else comes back
// unchanged.
QString strTrimQuotes(const QString& text);

// Splits text into lines at CR LF, LF or CR, as a text-list loader does; a final line break
// gives no empty last line.
QStringList splitTextLines(const QString& text);

// A value as a message quotes it: on one line, cut short with "…" after 60 characters.
QString shownValue(const QString& value);

// A size for a German message: "256 MB", "1,5 GB", "512 Bytes" (binary units).
QString shownByteSize(qint64 bytes);

// A count with its noun in the right number: "1 Datensatz", "0 Datensätze", "25 Datensätze"
// (the digits as they are, for messages that scripts read as well).
QString countText(qint64 count, const QString& singular, const QString& plural);

} // namespace platform
