#include "platform/core/SafeFileWriter.h"

#include "platform/core/Error.h"
#include "platform/core/ReadOnlyTargetPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

using Existing = SafeFileWriter::Existing;

// A chain of links longer than this is taken for a loop, as the kernel does.
constexpr int kMaxLinks = 40;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_WIN
// A name that Windows takes for a device in every folder ("NUL", "con.csv", "COM1.txt"): a
// file of that name would be the device itself, and what is written to NUL is gone.
bool namesAWindowsDevice(const QString& fileName) {
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9\u00B9\u00B2\u00B3]|"
                       "LPT[0-9\u00B9\u00B2\u00B3])[ .]*(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return device.match(fileName).hasMatch();
}
#endif

QString uniqueName(const QString& pattern) {
    QString path = pattern;
    path.replace(QStringLiteral("XXXXXX"),
                 QString::number(QRandomGenerator::global()->bounded(1000000)).rightJustified(6, '0'));
    return path;
}

// The operating system's side of the writer: a new file that no other file or link can stand
// in for, raw writes, a sync, the permissions of the replaced file, and a rename that replaces it.

#ifdef Q_OS_WIN

const wchar_t* wide(const QString& path) {
    return reinterpret_cast<const wchar_t*>(path.utf16());
}

Existing inspect(const QString& file) {
    Existing e;
    const DWORD attributes = GetFileAttributesW(wide(file));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return e;
    e.exists = true;
    e.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return e;
}

// Windows says "not found" also when a part of the path is a file: the first part that exists
// tells which it is, as ENOTDIR does on POSIX.
int missingPathReason(const QString& path) {
    for (QFileInfo part(QFileInfo(path).absolutePath());; part = QFileInfo(part.absolutePath())) {
        if (part.exists())
            return part.isDir() ? ENOENT : ENOTDIR;
        if (part.isRoot() || part.absolutePath() == part.absoluteFilePath())
            return ENOENT;
    }
}

int createUniqueFile(const QString& pattern, const Existing&, QString& path, int& restoreMode) {
    restoreMode = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = uniqueName(pattern);
        // Shared for reading, writing and removing, as a file on POSIX: a library may open the
        // file by its name (tempPath()), and it may vanish (a removed medium) before the commit.
        HANDLE handle = CreateFileW(wide(path), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
            if (fd < 0)
                CloseHandle(handle);
            return fd;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            continue;
        errno = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? missingPathReason(path)
                : error == ERROR_ACCESS_DENIED                                 ? EACCES
                : error == ERROR_DISK_FULL                                     ? ENOSPC
                                                                               : EIO;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

long long writeSome(int fd, const char* data, qint64 size) {
    return _write(fd, data, unsigned(std::min<qint64>(size, 1 << 30)));
}
int syncFile(int fd) {
    return _commit(fd);
}
// The new file takes the place of the old one with its attributes; nothing to do before the move.
int finishMode(int, const Existing&, int) {
    return 0;
}
int closeFile(int fd) {
    return _close(fd);
}

int replaceFile(const QString& from, const QString& to, const Existing& existing) {
    // MoveFileEx refuses to replace a read-only file: the attribute is lifted for the move and
    // set on the new file, or put back when the move fails.
    if (existing.readOnly)
        SetFileAttributesW(wide(to), GetFileAttributesW(wide(to)) & ~FILE_ATTRIBUTE_READONLY);
    if (MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (existing.readOnly)
            SetFileAttributesW(wide(to), GetFileAttributesW(wide(to)) | FILE_ATTRIBUTE_READONLY);
        return 0;
    }
    const DWORD error = GetLastError();
    if (existing.readOnly)
        SetFileAttributesW(wide(to), GetFileAttributesW(wide(to)) | FILE_ATTRIBUTE_READONLY);
    errno = error == ERROR_ACCESS_DENIED ? EACCES : error == ERROR_DISK_FULL ? ENOSPC : EIO;
    return -1;
}

void removeFile(const QString& path) {
    _wunlink(wide(path));
}

bool processGone(qint64 pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process (access denied: it runs)
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// A leftover that this user's earlier run may remove: a plain file, not a link.
bool removableLeftover(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

#else

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

Existing inspect(const QString& file) {
    Existing e;
    struct stat st {};
    if (::stat(native(file).constData(), &st) != 0)
        return e;
    e.exists = true;
    e.mode = st.st_mode & 0777;
    e.owner = st.st_uid;
    e.group = st.st_gid;
    // Write-protected: no write bit at all (what "read-only" means to the user, also for root),
    // or not writable by this user.
    e.readOnly = (st.st_mode & 0222) == 0 || ::access(native(file).constData(), W_OK) != 0;
    return e;
}

// A new file is created with 0666 and the kernel applies the umask (and a default ACL) as for
// any new file; a file that replaces another starts private and gets the old mode at commit,
// so its content is never more widely readable than the old file's.
int createUniqueFile(const QString& pattern, const Existing& existing, QString& path, int& restoreMode) {
    restoreMode = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = uniqueName(pattern);
        const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              existing.exists ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A library may open the file by name; a umask that takes the owner's write bit would
        // lock it out, so the bit is lent until commit.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
            if (!existing.exists)
                restoreMode = int(st.st_mode & 0777);
            ::fchmod(fd, (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

long long writeSome(int fd, const char* data, qint64 size) {
    return ::write(fd, data, size_t(size));
}
int syncFile(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
}

int finishMode(int fd, const Existing& existing, int restoreMode) {
    if (!existing.exists)
        return restoreMode >= 0 ? ::fchmod(fd, mode_t(restoreMode)) : 0;
    unsigned mode = existing.mode;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_uid != existing.owner || st.st_gid != existing.group)) {
        // Only root may give the file back to its owner; anyone may keep a group they belong to.
        if (::fchown(fd, existing.owner, existing.group) != 0 &&
            ::fchown(fd, uid_t(-1), existing.group) != 0 && st.st_gid != existing.group)
            mode &= ~0070u; // the group could not be kept: its rights must not pass to another group
    }
    return ::fchmod(fd, mode);
}

int closeFile(int fd) {
    return ::close(fd);
}

int replaceFile(const QString& from, const QString& to, const Existing&) {
    return std::rename(native(from).constData(), native(to).constData());
}

void removeFile(const QString& path) {
    ::unlink(native(path).constData());
}

bool processGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// A leftover that this user's earlier run may remove: a plain file (not a link) of this user.
bool removableLeftover(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

#endif

// The writer's temporary files are named ".<name>.tmp-<host>-<process>-<number>": the host and
// the process tell a later run whether the one that made the file is gone.
QString thisHost() {
    static const QString host = [] {
        QString name = QSysInfo::machineHostName();
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
        name.truncate(16);
        return name.isEmpty() ? QStringLiteral("rechner") : name;
    }();
    return host;
}

QString temporaryPattern(const QFileInfo& file) {
    return file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".tmp-") +
           thisHost() + '-' + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX");
}

// Removes the temporary files that earlier runs of a writer for this file left in its folder
// when they were killed (a full hidden copy of the data): only files of the writer's own naming
// pattern, made on this host by a process that no longer runs, and of this user.
void removeLeftovers(const QFileInfo& file) {
    const QRegularExpression leftover(
        QStringLiteral("^\\.%1\\.tmp-%2-([0-9]+)-[0-9]{6}$")
            .arg(QRegularExpression::escape(file.fileName()), QRegularExpression::escape(thisHost())));
    const QString prefix = QStringLiteral(".") + file.fileName() + QStringLiteral(".tmp-");
    QDirIterator it(file.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileName().startsWith(prefix))
            continue;
        const QRegularExpressionMatch m = leftover.match(it.fileName());
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid != QCoreApplication::applicationPid() && processGone(pid) && removableLeftover(path))
            removeFile(path);
    }
}

// The file a target names: its symbolic links followed one by one, so that a link to a file
// that does not exist yet names that file.
QString followLinks(const QString& target) {
    QString current = QFileInfo(target).absoluteFilePath();
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymbolicLink())
            return current;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return current;
        current = next;
    }
    throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: Ihre Verknüpfungen "
                               "bilden eine Schleife.")
                    .arg(shown(target)),
                QStringLiteral("more than %1 symbolic links").arg(kMaxLinks));
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString& target) : m_target(QDir::cleanPath(target)) {
    if (m_target.isEmpty())
        throw Error(QStringLiteral("Es wurde kein Dateiname angegeben."));
    m_file = followLinks(m_target);
    const QString detail =
        m_file == QFileInfo(m_target).absoluteFilePath() ? QString() : QStringLiteral("-> ") + m_file;
    const QFileInfo info(m_file);
#ifdef Q_OS_WIN
    const bool device = namesAWindowsDevice(info.fileName());
#else
    const bool device = false;
#endif
    if (device || (info.exists() && !info.isFile()))
        throw Error(
            QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden, sie ist keine gewöhnliche Datei.")
                .arg(shown(m_target)),
            detail);
    m_existing = inspect(m_file);
    if (m_existing.readOnly && !mayReplaceReadOnlyTarget(m_target))
        throw Error(QStringLiteral("Die Datei \"%1\" ist schreibgeschützt und wurde nicht ersetzt.")
                        .arg(shown(m_target)),
                    detail);
    removeLeftovers(info);
    m_fd = createUniqueFile(temporaryPattern(info), m_existing, m_temp, m_restoreMode);
    if (m_fd < 0) {
        m_temp.clear();
        fail(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden").arg(shown(m_target)), errno);
    }
}

SafeFileWriter::~SafeFileWriter() {
    if (!m_done)
        discard();
}

void SafeFileWriter::write(const QByteArray& bytes) {
    write(bytes.constData(), bytes.size());
}

void SafeFileWriter::write(const char* data, qint64 size) {
    if (m_fd < 0)
        throw Error(
            QStringLiteral("Die Datei \"%1\" ist nicht zum Schreiben geöffnet.").arg(shown(m_target)));
    while (size > 0) {
        const long long n = writeSome(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(shown(m_target)),
                 errno);
        }
        data += n;
        size -= n;
    }
}

void SafeFileWriter::commit() {
    if (m_done)
        return;
    const QString name = shown(m_target);
    if (m_fd >= 0) {
        if (syncFile(m_fd) != 0)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(name), errno);
        if (finishMode(m_fd, m_existing, m_restoreMode) != 0)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden").arg(name), errno);
        const int fd = m_fd;
        m_fd = -1;
        if (closeFile(fd) != 0)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(name), errno);
    }
    if (replaceFile(m_temp, m_file, m_existing) != 0)
        fail(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden").arg(name), errno);
    m_done = true;
}

void SafeFileWriter::discard() {
    closeFd();
    if (!m_temp.isEmpty())
        removeFile(m_temp);
    m_done = true;
}

void SafeFileWriter::closeFd() {
    if (m_fd >= 0) {
        closeFile(m_fd);
        m_fd = -1;
    }
}

void SafeFileWriter::fail(const QString& what, int errnum) {
    const QString reason = systemErrorText(errnum);
    discard();
    throw Error(what + QStringLiteral(": ") + reason + '.', QString::fromLocal8Bit(std::strerror(errnum)));
}

void writeFileSafely(const QString& target, const QByteArray& content) {
    SafeFileWriter writer(target);
    writer.write(content);
    writer.commit();
}

} // namespace platform
