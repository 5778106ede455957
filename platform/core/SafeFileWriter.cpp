#include "platform/core/SafeFileWriter.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

mode_t defaultFileMode() {
    // The mode a plain new file would get: 0666 less the process umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

SafeFileWriter::SafeFileWriter(const QString& target) : m_target(QDir::cleanPath(target)) {
    if (m_target.isEmpty())
        throw Error(QStringLiteral("Es wurde kein Dateiname angegeben."));
    const QByteArray native = QFile::encodeName(m_target);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only when it ends at a regular file; it is then replaced by the
            // new file, never written through.
            if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
                throw Error(QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden, sie ist keine "
                                           "gewöhnliche Datei.")
                                .arg(QDir::toNativeSeparators(m_target)));
        } else if (!S_ISREG(st.st_mode)) {
            throw Error(
                QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden, sie ist keine gewöhnliche Datei.")
                    .arg(QDir::toNativeSeparators(m_target)));
        }
    }
    const QFileInfo info(m_target);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                           QStringLiteral(".tmp-XXXXXX"));
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        fail(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden")
                 .arg(QDir::toNativeSeparators(m_target)),
             errno);
    m_temp = QFile::decodeName(pattern);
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
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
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
        if (::fsync(m_fd) != 0 && errno != EINVAL)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(shown), errno);
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(shown), errno);
    }
    const QByteArray temp = QFile::encodeName(m_temp);
    ::chmod(temp.constData(), defaultFileMode());
    if (std::rename(temp.constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden").arg(shown), errno);
    m_done = true;
}

void SafeFileWriter::discard() {
    closeFd();
    if (!m_temp.isEmpty())
        ::unlink(QFile::encodeName(m_temp).constData());
    m_done = true;
}

void SafeFileWriter::closeFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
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
