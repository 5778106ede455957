/*
 * Decodes file bytes through the platform's code page layer and cuts text into lines.
 */
#include "updater/core/TextFile.h"

#include "platform/codepage/Codepage.h"

#include <QStringList>

namespace updater {

QString decodeTextFile(const QByteArray& bytes) {
    return platform::codepage::decodeText(bytes);
}

QStringList splitLines(const QString& text) {
    QString t = text;
    // CR LF has to go first, or its CR would become a second line break.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace('\r', '\n');
    QStringList lines = t.split('\n');
    // A final line break adds no empty last line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace updater
