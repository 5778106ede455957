#pragma once

#include "platform/wordprocessor/DeflatingPart.h"
#include "platform/zip/ZipPackage.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct zip;
struct zip_source;

namespace platform::word {

// Writes a new zip package to a file (normally SafeFileWriter::tempPath()). The data handed to
// add() is kept until close(). Small parts are deflated on a thread of the writer's own while
// the caller goes on; close() waits for them.
class PackageWriter {
public:
    explicit PackageWriter(const QString& path);
    ~PackageWriter();
    PackageWriter(const PackageWriter&) = delete;
    PackageWriter& operator=(const PackageWriter&) = delete;

    void add(const QString& name, QByteArray data);
    void add(const QString& name, std::string data);
    // Adds a part without compression (an OpenDocument package's mimetype).
    void addStored(const QString& name, QByteArray data);
    // Adds a part deflated beforehand (DeflatingPart): stored as it is, without recompression.
    void addDeflated(const QString& name, DeflatingPart::Result data);
    // Copies a part of another package as it is stored (no inflating, no recompression).
    void copy(const zip::ZipPackage& from, const QString& name);
    // Writes the package; throws Error with the reason.
    void close();

private:
    // Returns the entry's index.
    std::int64_t addSource(const QString& name, struct zip_source* source, bool compress);
    void addSmall(const QString& name, std::string data);
    void writeBuffer();
    [[noreturn]] void fail(const QString& what) const;

    QString m_path;
    struct zip* m_zip = nullptr;
    struct zip_source* m_buffer = nullptr; // where the archive is built
    std::list<QByteArray> m_bytes;
    std::list<std::string> m_strings;
    std::list<DeflatingPart::Result> m_deflated;
    std::unique_ptr<PartDeflater> m_smallParts; // made with the first small part
};

} // namespace platform::word
