#pragma once

#include <QString>

namespace lxhilfe {

// The name of the index file that maps help context numbers to pages.
inline const QString kIndexFileName = QStringLiteral("Hilfeindex.txt");

// The help folder of an installed program (and of the build tree, which mirrors it):
// share/tavik/help beside the bin/ folder of the running executable.
QString installedHelpFolder();

} // namespace lxhilfe
