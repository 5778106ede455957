#pragma once

#include <QString>
#include <cstddef>

namespace updater {

// A downloaded file that nobody else can have prepared or changed: it is created new under a
// temporary name in its folder (never over an existing file and never through a link), with
// the given mode whatever the umask, written through its own descriptor, and put under its
// name only by link() or a rename that replaces nothing. Without that, the destructor removes
// the temporary file. On Windows the file has the folder's access list instead of a mode, and
// nobody else may write, rename or delete it while it is written.
class ExclusiveFile {
public:
    // `target` names the file it is meant for (its folder holds the temporary file and its name
    // appears in messages). Throws platform::Error when the file cannot be created.
    ExclusiveFile(const QString& target, unsigned mode);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    const QString& tempPath() const { return m_temp; }
    const QString& target() const { return m_target; }

    // Throws platform::Error with the German reason (a full disk, for example).
    void write(const char* data, std::size_t size);
    // Writes everything to disk and closes the descriptor; throws platform::Error on failure.
    void close();

    // Gives the written file the name `path` as well, which must not exist: false when it does
    // (nothing is replaced). Throws platform::Error on any other failure.
    bool linkTo(const QString& path);
    // Takes back the name `path` that linkTo gave: the file keeps its temporary name alone
    // (where linkTo had to move the file, as on Windows and on file systems without links, it
    // moves back instead of being deleted). Throws platform::Error when that fails.
    void unlinkFrom(const QString& path);
    // Puts the file under `path`, replacing a file there: only for a folder of the user's own.
    void replace(const QString& path);
    // Removes the temporary name once the file has its own (linkTo).
    void dropTemporaryName();

private:
    QString m_target;
    QString m_temp;
    int m_fd = -1;
    long long m_written = 0;
    bool m_tempExists = false;
};

} // namespace updater
