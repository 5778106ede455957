#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

#include "platform/spreadsheet/FastXmlScanner.h"

struct zip;

class QXmlStreamReader;

namespace platform::sheet {

// Read access to a zip container (xlsx, ods) that never trusts the sizes the archive
// declares: inflated bytes are counted while reading, and an entry past the limit is refused,
// as is reading more than `maxTotalBytes` from the whole container (however often an entry
// is read).
class ZipArchive {
public:
    // Throws Error when the file is no readable zip archive.
    // `progress` (optional) hears of every chunk: bytes of the entry so far, its declared size.
    ZipArchive(const QString& path, qint64 maxEntryBytes, qint64 maxTotalBytes = qint64(1) << 30,
               std::function<void(qint64 done, qint64 total)> progress = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const QString& path() const { return m_path; }

    // Entry names are compared without regard to case, as the package formats demand, and a
    // backslash in a stored name counts as "/" (some programs write "xl\\workbook.xml").
    bool contains(const QString& name) const;
    // The whole entry; throws Error when it is missing, damaged or too large.
    QByteArray read(const QString& name) const;
    // Hands the inflated entry to `sink` in chunks.
    void stream(const QString& name, const std::function<void(const char* data, qint64 size)>& sink) const;

    // Parses an XML entry with a streaming reader fed chunk by chunk; `onToken` is called after
    // every token (the reader's current token). Malformed XML throws Error.
    void streamXml(const QString& name, const std::function<void(QXmlStreamReader& xml)>& onToken) const;

    // Feeds an XML entry to the fast scanner; malformed XML throws Error.
    void streamFastXml(const QString& name, FastXmlScanner::Handler& handler) const;

    // Error for a damaged part of the workbook.
    [[noreturn]] void damaged(const QString& entry, const QString& detail) const;

private:
    qint64 indexOf(const QString& name) const;

    static QString key(const QString& name);

    QString m_path;
    qint64 m_maxEntryBytes;
    qint64 m_maxTotalBytes;
    mutable qint64 m_totalBytes = 0;
    std::function<void(qint64, qint64)> m_progress;
    zip* m_zip = nullptr;
    QHash<QString, qint64> m_index; // key(name) -> entry index (the first of equal names)
};

} // namespace platform::sheet
