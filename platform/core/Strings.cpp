#include "platform/core/Strings.h"

namespace platform {

QString strTrimQuotes(const QString& text) {
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == '"' || first == '\'') && text.back() == first)
            return text.mid(1, text.size() - 2);
    }
    return text;
}

QStringList splitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace platform
