#include "platform/wordprocessor/MergeQuery.h"

#include "platform/core/Error.h"

namespace platform::word {

namespace {

[[noreturn]] void refuse(const QString& text, const QString& why) {
    throw Error(QStringLiteral("Die Abfrage der Datenquelle wird nicht unterstützt: „%1“. Erwartet wird "
                               "„SELECT * FROM `Tabelle1$`“, optional mit „ORDER BY Spalte1,Spalte2“.")
                    .arg(text),
                why);
}

// Reads a name at `pos`: `quoted`, [quoted] or bare up to a space or comma.
QString readName(const QString& text, int& pos, const QString& all) {
    if (pos >= text.size())
        refuse(all, QStringLiteral("name expected at end"));
    const QChar open = text.at(pos);
    if (open == QLatin1Char('`') || open == QLatin1Char('[')) {
        const QChar close = open == QLatin1Char('`') ? QLatin1Char('`') : QLatin1Char(']');
        const int end = text.indexOf(close, pos + 1);
        if (end < 0)
            refuse(all, QStringLiteral("unclosed quote"));
        const QString name = text.mid(pos + 1, end - pos - 1);
        pos = end + 1;
        return name;
    }
    const int start = pos;
    while (pos < text.size() && !text.at(pos).isSpace() && text.at(pos) != QLatin1Char(','))
        ++pos;
    return text.mid(start, pos - start);
}

void skipSpaces(const QString& text, int& pos) {
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
}

bool readKeyword(const QString& text, int& pos, const QString& keyword) {
    skipSpaces(text, pos);
    if (text.mid(pos, keyword.size()).compare(keyword, Qt::CaseInsensitive) != 0)
        return false;
    const int after = pos + int(keyword.size());
    if (after < text.size() && !text.at(after).isSpace() && text.at(after) != QLatin1Char('*') &&
        text.at(after) != QLatin1Char(',') && text.at(after) != QLatin1Char('`') &&
        text.at(after) != QLatin1Char('['))
        return false;
    pos = after;
    return true;
}

} // namespace

MergeQuery parseMergeQuery(const QString& input) {
    MergeQuery query;
    QString text = input.trimmed();
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    if (text.isEmpty())
        return query;
    int pos = 0;
    if (!readKeyword(text, pos, QStringLiteral("SELECT")))
        refuse(input, QStringLiteral("SELECT expected"));
    skipSpaces(text, pos);
    if (pos >= text.size() || text.at(pos) != QLatin1Char('*'))
        refuse(input, QStringLiteral("* expected"));
    ++pos;
    if (!readKeyword(text, pos, QStringLiteral("FROM")))
        refuse(input, QStringLiteral("FROM expected"));
    skipSpaces(text, pos);
    query.sheet = readName(text, pos, input);
    if (query.sheet.endsWith(QLatin1Char('$')))
        query.sheet.chop(1);
    if (query.sheet.isEmpty())
        refuse(input, QStringLiteral("empty sheet name"));
    skipSpaces(text, pos);
    if (pos >= text.size())
        return query;
    if (!readKeyword(text, pos, QStringLiteral("ORDER")) || !readKeyword(text, pos, QStringLiteral("BY")))
        refuse(input, QStringLiteral("ORDER BY expected"));
    for (;;) {
        skipSpaces(text, pos);
        const QString column = readName(text, pos, input).trimmed();
        if (column.isEmpty())
            refuse(input, QStringLiteral("empty ORDER BY column"));
        bool desc = false;
        int probe = pos;
        if (readKeyword(text, probe, QStringLiteral("DESC"))) {
            desc = true;
            pos = probe;
        } else if (readKeyword(text, probe, QStringLiteral("ASC"))) {
            pos = probe;
        }
        query.orderBy << column;
        query.descending << desc;
        skipSpaces(text, pos);
        if (pos >= text.size())
            break;
        if (text.at(pos) != QLatin1Char(','))
            refuse(input, QStringLiteral("comma expected"));
        ++pos;
    }
    return query;
}

} // namespace platform::word
