#pragma once

// The tiny fixed table both template harnesses merge: two pupils whose columns are the ones the
// report templates name, with a text, a number and a date among the values.

#include "platform/wordprocessor/MergeEngine.h"

#include <QDate>

namespace tavikfuzz {

inline const platform::word::MergeTable& mergeData() {
    static const platform::word::MergeTable table = [] {
        platform::word::MergeTable t;
        t.headings = {QStringLiteral("Name"),      QStringLiteral("Vorname"),    QStringLiteral("Klasse"),
                      QStringLiteral("Schuljahr"), QStringLiteral("Geburtstag"), QStringLiteral("Note"),
                      QStringLiteral("Bemerkung")};
        t.rows = {{QStringLiteral("Müller"), QStringLiteral("Jörg"), QStringLiteral("3a"),
                   QStringLiteral("2024/25"), QDate(2015, 2, 28), 2.5, QString()},
                  {QStringLiteral("Özdemir"), QStringLiteral("Ayşe"), QStringLiteral("3a"),
                   QStringLiteral("2024/25"), QStringLiteral("29.02.2016"), QStringLiteral("1"),
                   QStringLiteral("liest \"gern\" & viel")}};
        return t;
    }();
    return table;
}

// Smaller than the defaults so that no bounded template can come near libFuzzer's memory limit.
inline platform::word::MergeLimits mergeLimits() {
    platform::word::MergeLimits limits;
    limits.maxEntryBytes = 16 * 1024 * 1024;
    limits.maxOutputBytes = 64 * 1024 * 1024;
    // No LibreOffice run per input for templates with a page count.
    limits.countPagesWithLibreOffice = false;
    return limits;
}

} // namespace tavikfuzz
