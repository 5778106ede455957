#include "updater/core/ExclusiveFile.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace updater {

namespace {

[[noreturn]] void fail(const QString& shownName, const QString& what, int errnum) {
    throw platform::Error(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2.")
                              .arg(QDir::toNativeSeparators(shownName), platform::systemErrorText(errnum)),
                          what + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errnum)) + ')');
}

#ifdef Q_OS_WIN
// Windows takes file names with every character only through its wide functions.
const wchar_t* wide(const QString& path, std::wstring& storage) {
    storage = QDir::toNativeSeparators(path).toStdWString();
    return storage.c_str();
}
#endif

bool removeFile(const QString& path) {
#ifdef Q_OS_WIN
    std::wstring name;
    return ::_wremove(wide(path, name)) == 0;
#else
    return ::remove(QFile::encodeName(path).constData()) == 0;
#endif
}

QString randomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 12; ++i)
        s += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(36)]);
    return s;
}

} // namespace

ExclusiveFile::ExclusiveFile(const QString& target, unsigned mode) : m_target(target) {
    const QFileInfo info(target);
    const QString folder = info.path();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp =
            folder + QStringLiteral("/.") + info.fileName() + '.' + randomSuffix() + QStringLiteral(".part");
#ifdef Q_OS_WIN
        // Created new (never through an existing name or link), not read-only whatever the C
        // runtime's umask, with the folder's access list, and while it is written nobody else
        // may write, rename or delete it.
        std::wstring name;
        const HANDLE handle = CreateFileW(wide(m_temp, name), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
                    : code == ERROR_ACCESS_DENIED                             ? EACCES
                    : code == ERROR_DISK_FULL                                 ? ENOSPC
                                                                              : ENOENT;
        } else {
            m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
            if (m_fd < 0) {
                CloseHandle(handle);
                removeFile(m_temp);
                fail(target, QStringLiteral("_open_osfhandle %1").arg(m_temp), EMFILE);
            }
        }
#else
        const QByteArray native = QFile::encodeName(m_temp);
        m_fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode & 0700);
#endif
        if (m_fd < 0 && errno != EEXIST)
            fail(target, QStringLiteral("open %1").arg(m_temp), errno);
    }
    if (m_fd < 0)
        fail(target, QStringLiteral("open %1").arg(m_temp), EEXIST);
    m_tempExists = true;
#ifndef Q_OS_WIN
    // The mode is set on the descriptor, so the umask has no say in it.
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0)
        fail(target, QStringLiteral("fchmod"), errno);
#endif
}

ExclusiveFile::~ExclusiveFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_tempExists)
        removeFile(m_temp);
}

void ExclusiveFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        const auto n = ::write(m_fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(m_target, QStringLiteral("write"), errno);
        }
#ifdef Q_OS_LINUX
        // Start the write-back of this block without waiting for it; a failure here only means
        // the sync at the end has more to do.
        ::sync_file_range(m_fd, m_written, n, SYNC_FILE_RANGE_WRITE);
#endif
        m_written += n;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ExclusiveFile::close() {
    if (m_fd < 0)
        return;
#ifdef Q_OS_WIN
    const bool synced = ::_commit(m_fd) == 0;
#else
    const bool synced = ::fsync(m_fd) == 0;
#endif
    const int errnum = errno;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed)
        fail(m_target, QStringLiteral("fsync/close"), synced ? errno : errnum);
}

bool ExclusiveFile::linkTo(const QString& path) {
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move replaces nothing, neither a file nor a link of
    // that name; it stays in the folder, so it is a rename and never a copy.
    std::wstring from;
    std::wstring to;
    if (MoveFileExW(wide(m_temp, from), wide(path, to), MOVEFILE_WRITE_THROUGH)) {
        m_tempExists = false;
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return false;
    fail(path, QStringLiteral("MoveFileExW %1 (error %2)").arg(m_temp).arg(code), EACCES);
#else
    const QByteArray from = QFile::encodeName(m_temp);
    const QByteArray to = QFile::encodeName(path);
    if (::link(from.constData(), to.constData()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // A file system without hard links: a rename that replaces nothing.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        m_tempExists = false;
        return true;
    }
    if (errno == EEXIST)
        return false;
    fail(path, QStringLiteral("link/rename %1").arg(m_temp), errno);
#endif
}

void ExclusiveFile::unlinkFrom(const QString& path) {
    if (m_tempExists) {
        // A second name of the same file.
        if (!removeFile(path))
            fail(path, QStringLiteral("remove"), errno);
        return;
    }
#ifdef Q_OS_WIN
    std::wstring from;
    std::wstring to;
    if (!MoveFileExW(wide(path, from), wide(m_temp, to), MOVEFILE_WRITE_THROUGH))
        fail(path, QStringLiteral("MoveFileExW back to %1 (error %2)").arg(m_temp).arg(GetLastError()),
             EACCES);
#else
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                    QFile::encodeName(m_temp).constData(), RENAME_NOREPLACE) != 0)
        fail(path, QStringLiteral("rename back to %1").arg(m_temp), errno);
#endif
    m_tempExists = true;
}

void ExclusiveFile::replace(const QString& path) {
#ifdef Q_OS_WIN
    // rename() on Windows refuses an existing target.
    std::wstring from;
    std::wstring to;
    if (!MoveFileExW(wide(m_temp, from), wide(path, to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(path, QStringLiteral("MoveFileExW %1 (error %2)").arg(m_temp).arg(GetLastError()), EACCES);
#else
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(path).constData()) != 0)
        fail(path, QStringLiteral("rename %1").arg(m_temp), errno);
#endif
    m_tempExists = false;
}

void ExclusiveFile::dropTemporaryName() {
    if (m_tempExists && removeFile(m_temp))
        m_tempExists = false;
}

} // namespace updater
