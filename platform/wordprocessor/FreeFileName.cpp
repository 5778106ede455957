#include "platform/wordprocessor/FreeFileName.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform::word {

QString createFreeFile(const QString& folder, const QString& baseName, const QString& suffix) {
    // Enough for any folder a person works in; a bound keeps a folder that refuses every name
    // for another reason from looping.
    constexpr int kMaxNumber = 10000;
    const QDir dir(folder);
    QString lastError;
    for (int number = 1; number <= kMaxNumber; ++number) {
        const QString name = number == 1 ? baseName + suffix
                                         : QStringLiteral("%1 (%2)%3").arg(baseName).arg(number).arg(suffix);
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        lastError = file.errorString();
        // Only a name that is taken is a reason to try the next one.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            break;
    }
    throw Error(QStringLiteral("Im Ordner „%1“ kann kein neues Dokument „%2“ angelegt werden.")
                    .arg(QDir::toNativeSeparators(folder), baseName + suffix),
                QStringLiteral("exclusive create in %1 failed: %2").arg(folder, lastError));
}

} // namespace platform::word
