#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace platform::sheet {

// Error for a workbook whose container or records cannot be what a spreadsheet program wrote:
// the German message says the file is damaged, `detail` what was found.
[[noreturn]] void failDamagedWorkbook(const QString& path, const QString& detail);

// A read-only OLE compound file (the container of .xls, .doc and encrypted Office files):
// the header, the sector allocation table and its extension list, the mini stream and the
// directory. The whole file is held in memory. Every chain of sectors is checked against the
// size of the file and against cycles, so a hostile file ends with a "damaged" error in time
// proportional to its size.
class CompoundFile {
public:
    // Parses `data`, the bytes of the file at `path` (named in messages only).
    CompoundFile(const QString& path, QByteArray data);

    // True when the root storage holds a stream of this name (compared without regard to case).
    bool hasStream(const QString& name) const;

    // The bytes of the root-level stream `name`; a stream larger than `maxBytes` is refused.
    QByteArray stream(const QString& name, qint64 maxBytes) const;

private:
    struct Entry {
        QString name;
        int type = 0;
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    [[noreturn]] void fail(const QString& detail) const;
    const char* sector(quint32 id) const;
    std::vector<quint32> chain(quint32 start, const std::vector<quint32>& table, quint64 limit) const;
    QByteArray readChain(quint32 start, quint64 size, const std::vector<quint32>& table, int shift,
                         const QByteArray* source) const;
    void readAllocationTable();
    void readDirectory();
    const Entry* rootLevelEntry(const QString& name) const;

    QString m_path;
    QByteArray m_data;
    int m_sectorShift = 9;
    int m_miniShift = 6;
    quint32 m_miniCutoff = 4096;
    quint32 m_sectorCount = 0;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};

} // namespace platform::sheet
