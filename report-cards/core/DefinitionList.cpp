#include "report-cards/core/DefinitionList.h"

#include "platform/codepage/TextFile.h"
#include "platform/core/Strings.h"

namespace tavikzeugnis {

DefinitionList DefinitionList::load(const QString& path) {
    return fromText(
        platform::codepage::readTextFile(path, kMaxBytes, QStringLiteral("Die Definitionsdatei")));
}

DefinitionList DefinitionList::fromText(const QString& text) {
    DefinitionList list;
    for (const QString& line : platform::splitTextLines(text)) {
        if (line.isEmpty())
            continue;
        const int eq = line.indexOf(u'=');
        if (eq < 0)
            list.m_entries.push_back({line, QString()});
        else
            list.m_entries.push_back({line.left(eq), line.mid(eq + 1)});
    }
    return list;
}

} // namespace tavikzeugnis
