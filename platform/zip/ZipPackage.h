#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

struct zip;

namespace platform::zip {

// What the caller opens a package as; the German messages name it. `notA` is the negated form
// ("kein Word-Dokument", "keine Excel-Arbeitsmappe"), which differs by grammatical gender.
struct DocumentKind {
    QString name;
    QString notA;
};

DocumentKind excelWorkbook();
DocumentKind openDocumentSpreadsheet();
DocumentKind wordDocument();
DocumentKind openDocumentText();

struct ZipLimits {
    // An entry that inflates past this many bytes is refused, whatever size it declares.
    qint64 maxEntryBytes = qint64(256) * 1024 * 1024;
    // All reads of the package together (however often an entry is read) may not inflate more.
    qint64 maxTotalBytes = qint64(1) << 30;
};

// Read access to a zip package (xlsx, ods, docx, odt) that never trusts the sizes the archive
// declares: libzip does not stop an entry at its declared size, so the inflated bytes are
// counted while reading. Entry names are matched without regard to case, as the package
// formats demand, and a backslash in a stored name counts as "/" (some programs write
// "xl\\workbook.xml"). Every failure is an Error whose message names the document kind.
class ZipPackage {
public:
    // `progress` (optional) hears of every chunk: bytes of the entry so far, its declared size.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    using Sink = std::function<void(const char* data, qint64 size)>;

    // Throws Error when the file is missing or no readable zip archive.
    ZipPackage(const QString& path, DocumentKind kind, ZipLimits limits = {}, Progress progress = {});
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    const QString& path() const { return m_path; }
    const DocumentKind& kind() const { return m_kind; }

    // The stored names in archive order (an unreadable name is empty).
    const QStringList& entries() const { return m_entries; }
    // The stored name of an entry (a leading "/" is ignored); empty when the package lacks it.
    QString find(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // The archive index of an entry, -1 when missing.
    qint64 indexOf(const QString& name) const;

    // The whole entry; throws Error when it is missing, encrypted, damaged or too large.
    QByteArray read(const QString& name) const;
    // Hands the inflated entry to `sink` in chunks, with the same checks as read().
    void stream(const QString& name, const Sink& sink) const;

    // Error for a damaged part of the package (also for what the caller finds in a part).
    [[noreturn]] void damaged(const QString& entry, const QString& detail) const;

    // For copying an entry as it is stored into a new archive (zip_source_zip).
    struct ::zip* handle() const {
        return m_zip;
    }

private:
    static QString key(const QString& name);
    QString shownPath() const;

    QString m_path;
    DocumentKind m_kind;
    ZipLimits m_limits;
    Progress m_progress;
    mutable qint64 m_totalBytes = 0;
    struct ::zip* m_zip = nullptr;
    QStringList m_entries;
    QHash<QString, qint64> m_index; // key(name) -> entry index (the first of equal names)
};

} // namespace platform::zip
