#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes a file so that a failure never destroys an older file and never leaves a half file
// under the target name: everything goes to a new file beside the file to be written, which is
// renamed over it by commit(). Without commit() the temporary file is removed.
//
// - A symbolic link is followed to the file it names, also when that file does not exist yet;
//   that file is written and the link stays.
// - A file that is replaced keeps its permission bits, and its owner and group where the user
//   may keep them (group rights are dropped when the group cannot be kept); a new file gets the
//   permissions of any new file (0666 less the umask).
// - A write-protected file is replaced only when the process-wide ReadOnlyTargetPolicy allows
//   it; the new file is write-protected again.
// - Anything that exists and is not a regular file (a folder, a device) is refused.
// - The temporary file is ".<name>.tmp-<host>-<process>-<number>"; what an earlier, killed run
//   left under that pattern (on this host, by a process that is gone, of this user) is removed.
// Every message names the file the user chose, never the temporary file.
//
// Either write through write(), or let a library write to tempPath() and then commit().
class SafeFileWriter {
public:
    // Throws Error when the target folder is missing or not writable, the target is not a
    // regular file, or it is write-protected and may not be replaced.
    explicit SafeFileWriter(const QString& target);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // The file name as given (cleaned), used in every message.
    const QString& target() const { return m_target; }
    // The file that is written: the target with its symbolic links followed.
    const QString& file() const { return m_file; }
    // The temporary file beside file(), created empty and writable by the user.
    const QString& tempPath() const { return m_temp; }

    // Appends bytes; throws Error with the reason (for example a full disk).
    void write(const QByteArray& bytes);
    void write(const char* data, qint64 size);

    // Flushes, syncs, gives the file its permissions and renames it over the file; throws Error
    // with the reason.
    void commit();
    // Removes the temporary file; called by the destructor when commit() was not reached.
    void discard();

    // What the writer knows about the file it replaces.
    struct Existing {
        bool exists = false;
        bool readOnly = false;
        unsigned mode = 0;  // permission bits (POSIX)
        unsigned owner = 0; // owning user (POSIX)
        unsigned group = 0; // owning group (POSIX)
    };

private:
    void closeFd();
    [[noreturn]] void fail(const QString& what, int errnum);

    QString m_target;
    QString m_file;
    QString m_temp;
    Existing m_existing;
    // The mode a new file was created with, when it had to be made writable for the user to
    // let a library open it by name (a umask that takes the owner's write bit); else -1.
    int m_restoreMode = -1;
    int m_fd = -1;
    bool m_done = false;
};

// Convenience: the whole content in one go.
void writeFileSafely(const QString& target, const QByteArray& content);

} // namespace platform
