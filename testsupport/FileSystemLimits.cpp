#include "testsupport/FileSystemLimits.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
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

} // namespace testsupport
