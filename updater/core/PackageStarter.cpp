#include "updater/core/PackageStarter.h"

#include "platform/core/Error.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QProcess>
#include <windows.h>
#else
#include <atomic>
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

namespace {

// The process is asked through a handle of its own, opened right after the start.
class WindowsPackage final : public StartedPackage {
public:
    explicit WindowsPackage(qint64 pid)
        : m_handle(pid ? OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid)) : nullptr) {}
    ~WindowsPackage() override {
        if (m_handle)
            CloseHandle(m_handle);
    }
    bool running() const override { return m_handle && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT; }

private:
    HANDLE m_handle;
};

} // namespace

std::shared_ptr<const StartedPackage> startsetup(const QString& program, const QStringList& arguments,
                                                 bool wait) {
    // QProcess quotes each argument for CreateProcess; no command interpreter is involved.
    if (wait) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted(-1))
            throw platform::Error(QStringLiteral("%1: %2").arg(program, process.errorString()));
        process.waitForFinished(-1);
        return std::make_shared<WindowsPackage>(0);
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        throw platform::Error(QStringLiteral("%1: Das Programm kann nicht gestartet werden.").arg(program));
    return std::make_shared<WindowsPackage>(pid);
}

#else

void makeExecutable(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // The package is the user's alone: run bits for the user, nothing for group and others.
    if (::chmod(native.constData(), S_IRWXU) != 0)
        throw platform::Error(
            QStringLiteral("Das Updatefile \"%1\" kann nicht ausführbar gemacht werden.").arg(path),
            platform::systemErrorText(errno));
}

namespace {

class PosixPackage final : public StartedPackage {
public:
    bool running() const override { return !ended.load(); }
    std::atomic<bool> ended{false};
};

void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::shared_ptr<const StartedPackage> startsetup(const QString& program, const QStringList& arguments,
                                                 bool wait) {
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
    auto package = std::make_shared<PosixPackage>();
    if (wait) {
        reap(pid);
        package->ended = true;
        return package;
    }
    // Nobody waits for the package; a thread of its own collects its exit status so that no
    // zombie remains while the updater runs, and marks the package as ended.
    std::thread([pid, package] {
        reap(pid);
        package->ended = true;
    }).detach();
    return package;
}

#endif

} // namespace updater
