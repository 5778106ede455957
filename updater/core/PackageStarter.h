#pragma once

#include <QString>
#include <QStringList>

namespace updater {

// Gives the file its run bits (for the user, and group and others where it can be read).
// Throws platform::Error when that fails.
void makeExecutable(const QString& path);

// Starts `program` as a separate process with the argument vector `arguments` (no shell, no
// inherited file descriptors beyond stdin, stdout and stderr), in the updater's environment and
// working folder. With `wait` it blocks until the process has ended. Throws platform::Error
// with the German reason when the process cannot be started.
void startsetup(const QString& program, const QStringList& arguments, bool wait);

} // namespace updater
