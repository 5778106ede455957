#include "updater/core/PackageName.h"

#include "updater/core/Version.h"

#include <QRegularExpression>
#include <QStringList>

namespace updater {

std::optional<QString> packagePathProblem(const QString& serverPath) {
    if (serverPath.isEmpty())
        return QStringLiteral("Für diese Version ist kein Updatefile angegeben.");
    for (QChar c : serverPath)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("Der Name des Updatefiles enthält Steuerzeichen.");
    if (serverPath.startsWith('/') || serverPath.startsWith('\\') || serverPath.contains(':'))
        return QStringLiteral("Der Name des Updatefiles \"%1\" ist kein Pfad im Serverordner.")
            .arg(serverPath);
    const QStringList parts = serverPath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("Der Name des Updatefiles \"%1\" darf kein \".\" oder \"..\" enthalten.")
                .arg(serverPath);
    const QString local = lastPathComponent(serverPath);
    if (local.isEmpty())
        return QStringLiteral("Der Name des Updatefiles \"%1\" endet nicht mit einem Dateinamen.")
            .arg(serverPath);
    return std::nullopt;
}

} // namespace updater
