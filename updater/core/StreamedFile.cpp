/*
 * Writes a file block by block without Qt's buffer and, on Linux, has the system begin storing
 * each block as soon as it is handed over. A failed open, write or flush ends in one helper that
 * throws a German sentence together with the technical reason. Blocks land in call order, and
 * close() must end the sequence because it reports what the last writes left behind.
 */
#include "updater/core/StreamedFile.h"

#include "platform/core/Error.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace updater {

namespace {

[[noreturn]] void fail(const QString& shownName, const QString& qtReason, int errnum) {
    throw platform::Error(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2.")
                              .arg(QDir::toNativeSeparators(shownName), platform::systemErrorText(errnum)),
                          qtReason + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errnum)) +
                              ')');
}

} // namespace

StreamedFile::StreamedFile(const QString& path, const QString& shownName) : m_file(path), m_shown(shownName) {
    // Cleared so that a stale value cannot pose as the reason; if the failure sets none, EIO
    // stands in.
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fail(m_shown, m_file.errorString(), errno != 0 ? errno : EIO);
}

void StreamedFile::write(const char* data, std::size_t size) {
    errno = 0;
    if (m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
        fail(m_shown, m_file.errorString(), errno != 0 ? errno : EIO);
#ifdef Q_OS_LINUX
    // Start the write-back of this block without waiting for it; a failure here only means the
    // sync at the end has more to do.
    ::sync_file_range(m_file.handle(), m_written, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#endif
    // Offset of the next block: after blocks of 100 and 50 bytes it is 150.
    m_written += static_cast<qint64>(size);
}

void StreamedFile::close() {
    if (!m_file.isOpen())
        return;
    errno = 0;
    const bool flushed = m_file.flush();
    // Saved before m_file.close() can overwrite errno.
    const int errnum = errno;
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError)
        fail(m_shown, m_file.errorString(), errnum != 0 ? errnum : EIO);
}

} // namespace updater
