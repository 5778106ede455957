#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes a file so that a failure never destroys an older file and never leaves a half file
// under the target name: everything goes to a new private file beside the target, which is
// renamed over the target by commit(). A target that exists and is not a regular file (a
// folder, a device) is refused. Without commit() the temporary file is removed.
//
// Either write through write(), or let a library write to tempPath() and then commit().
class SafeFileWriter {
public:
    // Throws Error when the target folder is missing or not writable, or the target is not a
    // regular file.
    explicit SafeFileWriter(const QString& target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    const QString& target() const { return m_target; }
    // The temporary file (created empty, readable and writable only by the user).
    const QString& tempPath() const { return m_temp; }

    // Appends bytes; throws Error with the reason (for example a full disk).
    void write(const QByteArray& bytes);
    void write(const char* data, qint64 size);

    // Flushes, syncs and renames over the target; throws Error with the reason.
    void commit();
    // Removes the temporary file; called by the destructor when commit() was not reached.
    void discard();

private:
    void closeFd();
    [[noreturn]] void fail(const QString& what, int errnum);

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    bool m_done = false;
};

// Convenience: the whole content in one go.
void writeFileSafely(const QString& target, const QByteArray& content);

} // namespace platform
