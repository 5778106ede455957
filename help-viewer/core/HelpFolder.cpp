/*
 * Locates the installed help folder from the executable's directory, independent of the current
 * working directory.
 */
#include "help-viewer/core/HelpFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace lxhilfe {

QString installedHelpFolder() {
    const QDir bin(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/tavik/help")));
}

} // namespace lxhilfe
