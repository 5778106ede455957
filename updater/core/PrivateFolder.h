#pragma once

#include <QString>
#include <optional>

namespace updater {

// Where the updater makes its private folder: XDG_RUNTIME_DIR when it is set and a folder of
// the user's own that nobody else may enter, otherwise the system's temporary folder.
QString privateFolderBase();

// Creates a new folder below `base` with a name nobody could have prepared, that only the user
// can enter (mode 0700; on Windows an access list of its own for the user alone) and that is no
// link. Throws platform::Error when that fails.
QString createPrivateFolder(const QString& base, const QString& prefix);

// Why a folder is not fit for files that are started later: it could be changed by another
// user (it belongs to someone else, or group or others may write in it; on Windows its access
// list lets someone else write). Nothing when it is the user's own; a folder that does not
// exist is reported as well.
std::optional<QString> sharedFolderProblem(const QString& folder);

} // namespace updater
