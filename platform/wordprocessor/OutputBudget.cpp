#include "platform/wordprocessor/OutputBudget.h"

#include "platform/core/Strings.h"

#include "platform/core/Error.h"

#include <QLocale>

namespace platform::word {

void OutputBudget::charge(qint64 bytes) {
    if (bytes > m_limit - m_used)
        exceeded(bytes, QStringLiteral("output"));
    m_used += bytes;
}

void OutputBudget::require(qint64 bytes, const QString& what) const {
    if (bytes > m_limit - m_used)
        exceeded(bytes, what);
}

void OutputBudget::exceeded(qint64 wanted, const QString& what) const {
    throw Error(
        QStringLiteral("Das Seriendruck-Ergebnis würde größer als %1; der Seriendruck wird abgebrochen.")
            .arg(shownByteSize(m_limit)),
        QStringLiteral("%1: %2 more bytes after %3 of the limit of %4 bytes")
            .arg(what)
            .arg(wanted)
            .arg(m_used)
            .arg(m_limit));
}

qint64 significantXmlBytes(const QByteArray& xml) {
    qint64 count = 0;
    bool afterTag = false; // only white space since the last '>'
    qint64 pendingSpace = 0;
    for (const char c : xml) {
        if (c == '>') {
            count += pendingSpace + 1;
            pendingSpace = 0;
            afterTag = true;
        } else if (afterTag && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            ++pendingSpace;
        } else if (c == '<' && afterTag) {
            pendingSpace = 0; // white space alone between two tags
            ++count;
            afterTag = false;
        } else {
            count += pendingSpace + 1;
            pendingSpace = 0;
            afterTag = false;
        }
    }
    return count + pendingSpace;
}

} // namespace platform::word
