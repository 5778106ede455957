#pragma once

#include <QString>
#include <csignal>
#include <sys/resource.h>

namespace testsupport {

// While it lives, files of this process cannot grow past `bytes`: writes fail with EFBIG as on a
// full medium (SIGXFSZ is ignored so that the write reports the error instead of ending the
// process). Works without any privilege.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A tmpfs of `size` ("128k") mounted on `mountPoint` while it lives, for writes that end on a
// full file system (ENOSPC). Mounting needs root; `why()` says why it did not mount.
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
