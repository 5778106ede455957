#pragma once

#include <QString>
#include <functional>

namespace platform {

// Decides whether SafeFileWriter may replace a file that is write-protected. It gets the file
// name the user chose and answers true to replace it. The policy is process-wide: a program with
// windows installs one that asks the user; without one, write-protected files are never replaced.
using ReadOnlyTargetPolicy = std::function<bool(const QString& path)>;

// Installs `policy` (an empty function restores the default, which refuses) and returns the one
// it replaces. Safe to call from any thread.
ReadOnlyTargetPolicy setReadOnlyTargetPolicy(ReadOnlyTargetPolicy policy);

// Asks the installed policy; called by SafeFileWriter from whatever thread it writes on.
bool mayReplaceReadOnlyTarget(const QString& path);

} // namespace platform
