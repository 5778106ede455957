#include "report-cards/core/DefinitionList.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>

namespace tavikzeugnis {

DefinitionList DefinitionList::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Die Definitionsdatei „%1“ kann nicht gelesen werden.")
                                  .arg(QDir::toNativeSeparators(path)),
                              file.errorString());
    // The files hold a few lines; anything large is not a definition file.
    if (file.size() > 1024 * 1024)
        throw platform::Error(
            QStringLiteral("Die Definitionsdatei „%1“ ist zu groß.").arg(QDir::toNativeSeparators(path)),
            QStringLiteral("%1 bytes").arg(file.size()));
    return fromText(decode(file.readAll()));
}

QString DefinitionList::decode(const QByteArray& bytes) {
    return platform::codepage::decodeText(bytes);
}

DefinitionList DefinitionList::fromText(const QString& text) {
    DefinitionList list;
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : normalised.split(u'\n')) {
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
