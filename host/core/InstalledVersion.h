#pragma once

#include <QString>

namespace host {

// The version of the installed class-list program, kept where the updater looks for it:
// value "Version" in "Software\ZADozu\Tavikorellan".
QString programVersion();
void recordInstalledVersion();

} // namespace host
