#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace updater {

// Gives the file the mode 0700: run bits for the user, no rights for group and others.
// Throws platform::Error when that fails.
void makeExecutable(const QString& path);

// A package process started by startsetup. Its exit is collected in the background, so no
// zombie remains and running() tells whether it is still going.
class StartedPackage {
public:
    virtual ~StartedPackage() = default;
    virtual bool running() const = 0;
};

// Starts `program` as a separate process with the argument vector `arguments` (no shell, no
// inherited file descriptors beyond stdin, stdout and stderr; on Windows CreateProcess with the
// full path and no inherited handles), in the updater's environment and working folder. With `wait` it blocks
// until the process has ended. Throws platform::Error with the German reason when the process cannot be
// started.
std::shared_ptr<const StartedPackage> startsetup(const QString& program, const QStringList& arguments,
                                                 bool wait);

} // namespace updater
