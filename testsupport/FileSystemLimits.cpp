#include "testsupport/FileSystemLimits.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace testsupport {

#ifdef Q_OS_WIN

bool FileSizeLimit::supported() {
    return false;
}

QString FileSizeLimit::unsupportedReason() {
    return QStringLiteral("Windows has no per-process file-size limit (RLIMIT_FSIZE); the error path of a "
                          "failed write is covered by the read-only and locked file tests");
}

FileSizeLimit::FileSizeLimit(quint64) {}

FileSizeLimit::~FileSizeLimit() = default;

SmallFileSystem::SmallFileSystem(const QString& mountPoint, const char*) : m_mountPoint(mountPoint) {
    m_why = QStringLiteral("a small file system needs a tmpfs mount, which Windows does not have");
}

SmallFileSystem::~SmallFileSystem() = default;

#else

bool FileSizeLimit::supported() {
    return true;
}

QString FileSizeLimit::unsupportedReason() {
    return {};
}

FileSizeLimit::FileSizeLimit(quint64 bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_old;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}

SmallFileSystem::SmallFileSystem(const QString& mountPoint, const char* size) : m_mountPoint(mountPoint) {
    if (::geteuid() != 0) {
        m_why = QStringLiteral("a small tmpfs needs root; the file-size limit test covers the error path");
        return;
    }
    QDir().mkpath(mountPoint);
    const QByteArray options = QByteArray("size=") + size;
    m_mounted =
        ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options.constData()) == 0;
    if (!m_mounted)
        m_why = QStringLiteral("tmpfs cannot be mounted here: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallFileSystem::~SmallFileSystem() {
    if (m_mounted)
        ::umount(QFile::encodeName(m_mountPoint).constData());
}

#endif

} // namespace testsupport
