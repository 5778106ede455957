#include "updater/core/PackageStarter.h"

#include "platform/core/Error.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;
#endif

namespace updater {

#ifdef Q_OS_WIN

// Windows runs what the file's type says; there is no run bit to set.
void makeExecutable(const QString& path) {
    if (!QFile::exists(path))
        throw platform::Error(QStringLiteral("Das Updatefile \"%1\" ist nicht vorhanden.").arg(path));
}

void startsetup(const QString& program, const QStringList& arguments, bool wait) {
    // QProcess quotes each argument for CreateProcess; no command interpreter is involved.
    if (wait) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted(-1))
            throw platform::Error(QStringLiteral("%1: %2").arg(program, process.errorString()));
        process.waitForFinished(-1);
        return;
    }
    if (!QProcess::startDetached(program, arguments))
        throw platform::Error(QStringLiteral("%1: Das Programm kann nicht gestartet werden.").arg(program));
}

#else

void makeExecutable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        throw platform::Error(QStringLiteral("Das Updatefile \"%1\" ist nicht vorhanden.").arg(path),
                              platform::systemErrorText(errno));
    mode_t mode = st.st_mode | S_IXUSR;
    if (st.st_mode & S_IRGRP)
        mode |= S_IXGRP;
    if (st.st_mode & S_IROTH)
        mode |= S_IXOTH;
    if (::chmod(native.constData(), mode & 07777) != 0)
        throw platform::Error(
            QStringLiteral("Das Updatefile \"%1\" kann nicht ausführbar gemacht werden.").arg(path),
            platform::systemErrorText(errno));
}

void startsetup(const QString& program, const QStringList& arguments, bool wait) {
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the standard streams reach the package.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, storage.front().constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw platform::Error(QStringLiteral("%1: %2").arg(program, platform::systemErrorText(rc)),
                              QStringLiteral("posix_spawn: %1").arg(rc));
    if (wait) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    // Nobody waits for the package; a thread of its own collects its exit status so that no
    // zombie remains while the updater runs.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

#endif

} // namespace updater
