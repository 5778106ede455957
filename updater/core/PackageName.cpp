/*
 * Vets names that come from the server or the configuration before they become part of an address
 * or a local path. Each public check gives an empty name its own message and leaves the rest to
 * one shared function, which returns the first problem found.
 */
#include "updater/core/PackageName.h"

#include "updater/core/Version.h"

#include <QRegularExpression>
#include <QStringList>

namespace updater {

namespace {

// `what` names the file in the messages ("des Updatefiles").
std::optional<QString> serverNameProblem(const QString& path, const QString& what) {
    if (path.isEmpty())
        return QStringLiteral("Der Name %1 ist leer.").arg(what);
    // Comes before the checks whose messages quote the path, so no control character gets into a
    // message.
    for (QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("Der Name %1 enthält Steuerzeichen.").arg(what);
    if (path.startsWith('/') || path.startsWith('\\') || path.contains(':'))
        return QStringLiteral("Der Name %1 \"%2\" ist kein Pfad im Serverordner.").arg(what, path);
    // Both separators split, since Windows accepts either: "a\..\b" gives "a", ".." and "b" and is
    // refused. Whole parts are compared, so "a..b" passes.
    const QStringList parts = path.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("Der Name %1 \"%2\" darf kein \".\" oder \"..\" enthalten.")
                .arg(what, path);
    // Catches names such as "sub/", which would leave no file name to store under.
    if (lastPathComponent(path).isEmpty())
        return QStringLiteral("Der Name %1 \"%2\" endet nicht mit einem Dateinamen.").arg(what, path);
    return std::nullopt;
}

} // namespace

std::optional<QString> packagePathProblem(const QString& serverPath) {
    if (serverPath.isEmpty())
        return QStringLiteral("Für diese Version ist kein Updatefile angegeben.");
    return serverNameProblem(serverPath, QStringLiteral("des Updatefiles"));
}

std::optional<QString> updateInfoNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("In der Konfiguration ist keine Updateinformation (\"Updateinfo\") angegeben.");
    return serverNameProblem(name, QStringLiteral("der Updateinformation"));
}

QString withSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith('/'))
        return folder;
    return folder + '/';
}

} // namespace updater
