#pragma once

#include <QString>
#include <optional>

namespace updater {

// Checks the package path that the update information file names: a path below the server
// folder ("setup.sh" or "sub/setup.sh") whose last component becomes the local file name in
// the download folder. Refused are an empty name, an absolute path, a component "." or "..",
// and control characters, so that no server can make the updater write outside its download
// folder or send an address it did not mean. Returns the German reason, or nothing when the
// path is fine.
std::optional<QString> packagePathProblem(const QString& serverPath);

} // namespace updater
