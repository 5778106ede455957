#include "platform/core/Strings.h"

#include <QLocale>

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

QString shownValue(const QString& value) {
    constexpr qsizetype kShown = 60;
    QString shown = value.size() > kShown ? value.left(kShown) + QStringLiteral("…") : value;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return shown;
}

QString shownByteSize(qint64 bytes) {
    constexpr qint64 kKilo = 1024;
    const struct {
        qint64 unit;
        const char* name;
    } units[] = {{kKilo * kKilo * kKilo, "GB"}, {kKilo * kKilo, "MB"}, {kKilo, "KB"}};
    for (const auto& u : units)
        if (bytes >= u.unit) {
            if (bytes % u.unit == 0)
                return QStringLiteral("%1 %2").arg(bytes / u.unit).arg(QLatin1String(u.name));
            return QStringLiteral("%1 %2")
                .arg(QLocale(QLocale::German).toString(double(bytes) / double(u.unit), 'f', 1))
                .arg(QLatin1String(u.name));
        }
    return QStringLiteral("%1 Bytes").arg(bytes);
}

QString countText(qint64 count, const QString& singular, const QString& plural) {
    return QString::number(count) + u' ' + (count == 1 ? singular : plural);
}

} // namespace platform
