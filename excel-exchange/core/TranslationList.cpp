/*
 * Turns lines of "name=value" into a list kept in file order and looks a name up by walking that
 * list from the top, so of two lines with the same name the first wins.
 */
#include "excel-exchange/core/TranslationList.h"

#include "addon-base/tavikfiles.h"
#include "platform/codepage/TextFile.h"
#include "platform/core/Strings.h"

#include <QDir>

namespace tavikexcelimex {

QString TranslationList::defaultPath() {
    return tavik::getdefpath() + QDir::separator() + fileName();
}

TranslationList TranslationList::load(const QString& path) {
    return fromText(
        platform::codepage::readTextFile(path, kMaxBytes, QStringLiteral("Die Übersetzungsliste")));
}

TranslationList TranslationList::fromText(const QString& text) {
    TranslationList list;
    for (const QString& line : platform::splitTextLines(text)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue; // a line without "=" names nothing
        // Split at the first "=" only, with nothing trimmed: "Name=a=b" gives the name "Name" and
        // the value "a=b".
        list.m_lines.append({line.left(eq), line.mid(eq + 1)});
    }
    return list;
}

std::optional<QString> TranslationList::value(const QString& name) const {
    for (const Line& line : m_lines)
        if (line.name.compare(name, Qt::CaseInsensitive) == 0)
            return line.value;
    return std::nullopt;
}

QString TranslationList::translation(const QString& fieldName) const {
    // An empty value still counts as found: "Ort=" gives an empty heading, not "Ort".
    return value(fieldName).value_or(fieldName);
}

} // namespace tavikexcelimex
