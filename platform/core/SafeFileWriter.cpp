#include "platform/core/SafeFileWriter.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <QRandomGenerator>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// The operating system's side of the writer: a new private file that no other file or link can
// stand in for, raw writes, a sync, and a rename that replaces the target.

#ifdef Q_OS_WIN

int createUniqueFile(const QString& pattern, QString& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = pattern;
        path.replace(
            QStringLiteral("XXXXXX"),
            QString::number(QRandomGenerator::global()->generate() % 1000000).rightJustified(6, '0'));
        int fd = -1;
        const errno_t rc =
            _wsopen_s(&fd, reinterpret_cast<const wchar_t*>(path.utf16()),
                      _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
        if (rc == 0)
            return fd;
        if (rc != EEXIST) {
            errno = rc;
            return -1;
        }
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
int closeFile(int fd) {
    return _close(fd);
}
void makeOrdinary(const QString&) {}

int replaceFile(const QString& from, const QString& to) {
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()),
                    reinterpret_cast<const wchar_t*>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}

void removeFile(const QString& path) {
    _wunlink(reinterpret_cast<const wchar_t*>(path.utf16()));
}

#else

int createUniqueFile(const QString& pattern, QString& path) {
    QByteArray name = QFile::encodeName(pattern);
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        path = QFile::decodeName(name);
    return fd;
}

long long writeSome(int fd, const char* data, qint64 size) {
    return ::write(fd, data, size_t(size));
}
int syncFile(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : -1;
}
int closeFile(int fd) {
    return ::close(fd);
}

// mkstemp makes the file readable by its owner only; the finished file gets the mode a plain
// new file would get (0666 less the process umask).
void makeOrdinary(const QString& path) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

int replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

void removeFile(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}

#endif

} // namespace

SafeFileWriter::SafeFileWriter(const QString& target) : m_target(QDir::cleanPath(target)) {
    if (m_target.isEmpty())
        throw Error(QStringLiteral("Es wurde kein Dateiname angegeben."));
    // A link is followed only when it ends at a regular file; it is then replaced by the new file,
    // never written through. Anything else that exists and is not a regular file is refused.
    const QFileInfo info(m_target);
    if ((info.exists() || info.isSymLink()) && !info.isFile())
        throw Error(
            QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden, sie ist keine gewöhnliche Datei.")
                .arg(QDir::toNativeSeparators(m_target)));
    const QString pattern =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp-XXXXXX");
    m_fd = createUniqueFile(pattern, m_temp);
    if (m_fd < 0) {
        m_temp.clear();
        fail(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden")
                 .arg(QDir::toNativeSeparators(m_target)),
             errno);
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
        throw Error(QStringLiteral("Die Datei \"%1\" ist nicht zum Schreiben geöffnet.").arg(m_target));
    while (size > 0) {
        const long long n = writeSome(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden")
                     .arg(QDir::toNativeSeparators(m_target)),
                 errno);
        }
        data += n;
        size -= n;
    }
}

void SafeFileWriter::commit() {
    if (m_done)
        return;
    const QString shown = QDir::toNativeSeparators(m_target);
    if (m_fd >= 0) {
        if (syncFile(m_fd) != 0)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(shown), errno);
        const int fd = m_fd;
        m_fd = -1;
        if (closeFile(fd) != 0)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(shown), errno);
    }
    makeOrdinary(m_temp);
    if (replaceFile(m_temp, m_target) != 0)
        fail(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden").arg(shown), errno);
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
