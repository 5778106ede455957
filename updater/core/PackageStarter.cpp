#include "updater/core/PackageStarter.h"

#include "platform/core/Error.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#include <string>
#include <windows.h>
// (after windows.h, which it needs)
#include <shellapi.h>
#else
#include <atomic>
#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; startsetup passes the variable on as the
// environment of the package.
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

// (missing from mingw's winerror.h)
constexpr DWORD kElevationRequired = 740;

// The process is asked through the handle its start returned.
class WindowsPackage final : public StartedPackage {
public:
    explicit WindowsPackage(HANDLE process) : m_handle(process) {}
    ~WindowsPackage() override {
        if (m_handle)
            CloseHandle(m_handle);
    }
    WindowsPackage(const WindowsPackage&) = delete;
    WindowsPackage& operator=(const WindowsPackage&) = delete;
    bool running() const override { return m_handle && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT; }

private:
    HANDLE m_handle;
};

// One argument of a command line as the C runtime splits it again: in quotes, a quote escaped
// by a backslash, backslashes before a quote doubled.
QString quotedArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted += QString(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(2 * backslashes, u'\\');
    return quoted + u'"';
}

QString startFailure(const QString& program, DWORD code) {
    QString reason;
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        reason = QStringLiteral("Datei oder Ordner nicht gefunden");
        break;
    case ERROR_ACCESS_DENIED:
        reason = QStringLiteral("Zugriff verweigert");
        break;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        reason = QStringLiteral("Die Datei ist kein Windows-Programm");
        break;
    case ERROR_CANCELLED:
        reason = QStringLiteral("Die Administratorrechte wurden nicht erteilt");
        break;
    default:
        reason = QStringLiteral("Das Programm kann nicht gestartet werden (Fehler %1)").arg(code);
    }
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(program), reason);
}

} // namespace

std::shared_ptr<const StartedPackage> startsetup(const QString& program, const QStringList& arguments,
                                                 bool wait) {
    // The program is named by its full path, so no search path decides what runs; no handle of
    // the updater is inherited and no command interpreter is involved.
    const std::wstring application =
        QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath()).toStdWString();
    QString commandLine = quotedArgument(QDir::toNativeSeparators(program));
    for (const QString& a : arguments)
        commandLine += u' ' + quotedArgument(a);
    std::wstring command = commandLine.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    HANDLE handle = nullptr;
    if (CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        handle = process.hProcess;
    } else if (const DWORD code = GetLastError(); code == kElevationRequired) {
        // A setup program for all users asks for administrator rights: the shell shows the
        // Windows prompt for them, which CreateProcess cannot.
        std::wstring parameters = command.substr(quotedArgument(QDir::toNativeSeparators(program)).size());
        SHELLEXECUTEINFOW shell{};
        shell.cbSize = sizeof shell;
        shell.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
        shell.lpVerb = L"runas";
        shell.lpFile = application.c_str();
        shell.lpParameters = parameters.c_str();
        shell.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&shell) || !shell.hProcess)
            throw platform::Error(startFailure(program, GetLastError()),
                                  QStringLiteral("ShellExecuteExW runas: %1").arg(GetLastError()));
        handle = shell.hProcess;
    } else {
        throw platform::Error(startFailure(program, code), QStringLiteral("CreateProcessW: %1").arg(code));
    }
    auto package = std::make_shared<WindowsPackage>(handle);
    if (wait)
        WaitForSingleObject(handle, INFINITE);
    return package;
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
    // Atomic because the collecting thread sets it while other threads may call running().
    std::atomic<bool> ended{false};
};

void reap(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; any other error ends the loop. The
    // exit status itself is dropped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::shared_ptr<const StartedPackage> startsetup(const QString& program, const QStringList& arguments,
                                                 bool wait) {
    // Owns the encoded texts; argv only points into them, so it must live until posix_spawn has
    // returned.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    // The argument vector has to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the standard streams reach the package.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // Unlike posix_spawnp this does not search PATH: a bare name is looked up in the working
    // folder. The error comes back as the result, not in errno.
    const int rc = ::posix_spawn(&pid, storage.front().constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw platform::Error(QStringLiteral("%1: %2").arg(program, platform::systemErrorText(rc)),
                              QStringLiteral("posix_spawn: %1").arg(rc));
    // Shared with the thread below, so the flag stays valid even if the caller drops the returned
    // pointer first.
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
