#pragma once

#include <QFile>
#include <QString>
#include <cstddef>

namespace updater {

// Writes large blocks to a file that exists already (the private file of a SafeFileWriter)
// and starts writing each block back to disk at once, where the system allows it (Linux), so
// that the sync before the file is put in place finds little left to do instead of the whole
// download.
class StreamedFile {
public:
    // `shownName` is the name messages give (the file the user knows, not the private one).
    // Throws platform::Error when the file cannot be opened.
    StreamedFile(const QString& path, const QString& shownName);

    // Throws platform::Error with the German reason (a full disk, for example).
    void write(const char* data, std::size_t size);
    // Throws platform::Error when the last writes fail.
    void close();

private:
    QFile m_file;
    QString m_shown;
    qint64 m_written = 0;
};

} // namespace updater
