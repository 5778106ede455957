#pragma once

#include "platform/wordprocessor/DeflatingPart.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <list>
#include <string>

struct zip;
struct zip_source;

namespace platform::word {

// Read access to the parts of a zip package (a .docx). Every read counts the inflated bytes
// and refuses a part that grows past the limit, whatever size its header declares.
class PackageReader {
public:
    // Throws Error when the file is missing or not a zip package.
    PackageReader(const QString& path, qint64 maxEntryBytes);
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    const QString& path() const { return m_path; }
    QStringList entries() const { return m_entries; }
    // The stored name of a part, looked up without regard to case (parts names in a package
    // are case-insensitive); empty when the package lacks it.
    QString find(const QString& name) const;
    bool contains(const QString& name) const { return !find(name).isEmpty(); }
    QByteArray read(const QString& name) const;

    struct zip* handle() const {
        return m_zip;
    }
    qint64 indexOf(const QString& name) const;

private:
    QString m_path;
    qint64 m_maxEntryBytes;
    struct zip* m_zip = nullptr;
    QStringList m_entries;
};

// Writes a new zip package to a file (normally SafeFileWriter::tempPath()). The data handed to
// add() is kept until close().
class PackageWriter {
public:
    explicit PackageWriter(const QString& path);
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    void add(const QString& name, QByteArray data);
    void add(const QString& name, std::string data);
    // Adds a part deflated beforehand (DeflatingPart): stored as it is, without recompression.
    void addDeflated(const QString& name, DeflatingPart::Result data);
    // Copies a part of another package as it is stored (no inflating, no recompression).
    void copy(const PackageReader& from, const QString& name);
    // Writes the package; throws Error with the reason.
    void close();

private:
    void addSource(const QString& name, struct zip_source* source, bool compress);
    [[noreturn]] void fail(const QString& what) const;

    QString m_path;
    struct zip* m_zip = nullptr;
    std::list<QByteArray> m_bytes;
    std::list<std::string> m_strings;
    std::list<DeflatingPart::Result> m_deflated;
};

} // namespace platform::word
