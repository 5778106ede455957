#pragma once

#include <QString>
#include <QtGlobal>
#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

namespace testsupport {

// While it lives, files of this process cannot grow past `bytes`: writes fail with EFBIG as on a
// full medium (SIGXFSZ is ignored so that the write reports the error instead of ending the
// process). Works without any privilege. Windows has no limit of this kind: `supported()` is
// false there and `unsupportedReason()` is the reason to skip the test with.
class FileSizeLimit {
public:
    explicit FileSizeLimit(quint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    static bool supported();
    static QString unsupportedReason();

private:
#ifndef Q_OS_WIN
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
#endif
};

// A tmpfs of `size` ("128k") mounted on `mountPoint` while it lives, for writes that end on a
// full file system (ENOSPC). Mounting needs root (and Linux); `why()` says why it did not mount.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& mountPoint, const char* size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& why() const { return m_why; }

private:
    QString m_mountPoint;
    bool m_mounted = false;
    QString m_why;
};

} // namespace testsupport
