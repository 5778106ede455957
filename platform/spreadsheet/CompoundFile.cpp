#include "platform/spreadsheet/CompoundFile.h"

#include "platform/core/Error.h"

#include <QtEndian>
#include <cstring>

namespace platform::sheet {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoEntry = 0xFFFFFFFF;
constexpr int kHeaderDifatEntries = 109;
constexpr int kEntrySize = 128;
constexpr int kStreamEntry = 2;
constexpr int kRootEntry = 5;

quint16 le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
quint64 le64(const char* p) {
    return qFromLittleEndian<quint64>(p);
}

} // namespace

void failDamagedWorkbook(const QString& path, const QString& detail) {
    throw Error(
        QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt und kann nicht gelesen werden.").arg(path),
        detail);
}

CompoundFile::CompoundFile(const QString& path, QByteArray data) : m_path(path), m_data(std::move(data)) {
    if (m_data.size() < 512 || std::memcmp(m_data.constData(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        fail(QStringLiteral("no compound file signature"));
    const char* h = m_data.constData();
    if (le16(h + 0x1C) != 0xFFFE)
        fail(QStringLiteral("byte order mark %1").arg(le16(h + 0x1C), 0, 16));
    m_sectorShift = le16(h + 0x1E);
    m_miniShift = le16(h + 0x20);
    m_miniCutoff = le32(h + 0x38);
    if ((m_sectorShift != 9 && m_sectorShift != 12) || m_miniShift != 6 || m_miniCutoff != 4096)
        fail(QStringLiteral("sector shift %1, mini shift %2, cutoff %3")
                 .arg(m_sectorShift)
                 .arg(m_miniShift)
                 .arg(m_miniCutoff));
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    if (m_data.size() < sectorSize)
        fail(QStringLiteral("file shorter than its header"));
    // The header takes the first sector's room; a last sector cut short is filled with zeros,
    // as other readers do, so that every sector can be read whole.
    const qint64 body = m_data.size() - sectorSize;
    m_sectorCount = quint32(std::min<qint64>((body + sectorSize - 1) / sectorSize, 0xFFFFFFF0));
    const qint64 padded = (qint64(m_sectorCount) + 1) * sectorSize;
    if (padded > m_data.size())
        m_data.append(QByteArray(padded - m_data.size(), '\0'));
    readAllocationTable();
    readDirectory();
}

void CompoundFile::fail(const QString& detail) const {
    failDamagedWorkbook(m_path, QStringLiteral("compound file: ") + detail);
}

const char* CompoundFile::sector(quint32 id) const {
    if (id >= m_sectorCount)
        fail(QStringLiteral("sector %1 beyond the %2 sectors of the file").arg(id).arg(m_sectorCount));
    return m_data.constData() + ((qint64(id) + 1) << m_sectorShift);
}

void CompoundFile::readAllocationTable() {
    const char* h = m_data.constData();
    const quint32 fatSectors = le32(h + 0x2C);
    if (fatSectors == 0 || fatSectors > m_sectorCount)
        fail(QStringLiteral("%1 allocation sectors in a file of %2 sectors")
                 .arg(fatSectors)
                 .arg(m_sectorCount));
    std::vector<quint32> fatIds;
    fatIds.reserve(fatSectors);
    for (int i = 0; i < kHeaderDifatEntries && fatIds.size() < fatSectors; ++i)
        fatIds.push_back(le32(h + 0x4C + 4 * i));
    // The rest of the list lies in a chain of extension sectors, each ending with the next one's id.
    const quint32 perSector = quint32(1) << (m_sectorShift - 2);
    std::vector<bool> seen(m_sectorCount, false);
    quint32 next = le32(h + 0x44);
    while (fatIds.size() < fatSectors) {
        if (next >= m_sectorCount || seen[next])
            fail(QStringLiteral("allocation list chain broken or cyclic at sector %1").arg(next));
        seen[next] = true;
        const char* s = sector(next);
        for (quint32 i = 0; i + 1 < perSector && fatIds.size() < fatSectors; ++i)
            fatIds.push_back(le32(s + 4 * i));
        next = le32(s + 4 * (perSector - 1));
    }
    m_fat.reserve(size_t(fatSectors) * perSector);
    for (quint32 id : fatIds) {
        const char* s = sector(id);
        for (quint32 i = 0; i < perSector; ++i)
            m_fat.push_back(le32(s + 4 * i));
    }
}

std::vector<quint32> CompoundFile::chain(quint32 start, const std::vector<quint32>& table,
                                         quint64 limit) const {
    std::vector<quint32> ids;
    std::vector<bool> seen(table.size(), false);
    for (quint32 id = start; id != kEndOfChain && ids.size() < limit; id = table[id]) {
        if (id >= table.size() || seen[id])
            fail(QStringLiteral("sector chain broken or cyclic at %1").arg(id));
        seen[id] = true;
        ids.push_back(id);
    }
    return ids;
}

QByteArray CompoundFile::readChain(quint32 start, quint64 size, const std::vector<quint32>& table, int shift,
                                   const QByteArray* source) const {
    const quint64 unit = quint64(1) << shift;
    const quint64 available = source ? quint64(source->size()) : quint64(m_sectorCount) << m_sectorShift;
    if (size > available)
        fail(QStringLiteral("stream of %1 bytes in %2 bytes").arg(size).arg(available));
    const quint64 count = (size + unit - 1) / unit;
    const std::vector<quint32> ids = chain(start, table, count);
    if (ids.size() < count)
        fail(QStringLiteral("stream chain ends after %1 of %2 sectors").arg(ids.size()).arg(count));
    QByteArray bytes;
    bytes.reserve(qsizetype(count * unit));
    for (quint32 id : ids) {
        if (source) {
            if ((quint64(id) + 1) * unit > quint64(source->size()))
                fail(QStringLiteral("mini sector %1 beyond the mini stream").arg(id));
            bytes.append(source->constData() + qint64(id) * qint64(unit), qsizetype(unit));
        } else {
            bytes.append(sector(id), qsizetype(unit));
        }
    }
    bytes.truncate(qsizetype(size));
    return bytes;
}

void CompoundFile::readDirectory() {
    const char* h = m_data.constData();
    const bool version3 = m_sectorShift == 9;
    const std::vector<quint32> ids = chain(le32(h + 0x30), m_fat, m_sectorCount);
    const int perSector = (1 << m_sectorShift) / kEntrySize;
    m_entries.reserve(ids.size() * size_t(perSector));
    for (quint32 id : ids) {
        const char* s = sector(id);
        for (int i = 0; i < perSector; ++i) {
            const char* e = s + i * kEntrySize;
            Entry entry;
            const int nameBytes = std::min<int>(le16(e + 0x40), 64);
            for (int c = 0; c + 1 < nameBytes / 2; ++c)
                entry.name.append(QChar(le16(e + 2 * c)));
            entry.type = static_cast<unsigned char>(e[0x42]);
            entry.left = le32(e + 0x44);
            entry.right = le32(e + 0x48);
            entry.child = le32(e + 0x4C);
            entry.start = le32(e + 0x74);
            // Version 3 files may leave garbage in the high half of the size.
            entry.size = version3 ? le32(e + 0x78) : le64(e + 0x78);
            m_entries.push_back(entry);
        }
    }
    if (m_entries.empty() || m_entries.front().type != kRootEntry)
        fail(QStringLiteral("no root entry"));
    const quint32 miniSectors = le32(h + 0x40);
    if (miniSectors > m_sectorCount)
        fail(QStringLiteral("%1 mini allocation sectors").arg(miniSectors));
    const std::vector<quint32> miniIds =
        miniSectors ? chain(le32(h + 0x3C), m_fat, miniSectors) : std::vector<quint32>();
    const quint32 perSector4 = quint32(1) << (m_sectorShift - 2);
    m_miniFat.reserve(miniIds.size() * perSector4);
    for (quint32 id : miniIds) {
        const char* s = sector(id);
        for (quint32 i = 0; i < perSector4; ++i)
            m_miniFat.push_back(le32(s + 4 * i));
    }
}

const CompoundFile::Entry* CompoundFile::rootLevelEntry(const QString& name) const {
    // The children of a storage form a binary tree through the left and right links.
    std::vector<bool> seen(m_entries.size(), false);
    std::vector<quint32> pending{m_entries.front().child};
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id == kNoEntry)
            continue;
        if (id >= m_entries.size() || seen[id])
            fail(QStringLiteral("directory tree broken or cyclic at entry %1").arg(id));
        seen[id] = true;
        const Entry& e = m_entries[id];
        if (e.type == kStreamEntry && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return nullptr;
}

bool CompoundFile::hasStream(const QString& name) const {
    return rootLevelEntry(name) != nullptr;
}

QByteArray CompoundFile::stream(const QString& name, qint64 maxBytes) const {
    const Entry* e = rootLevelEntry(name);
    if (!e)
        fail(QStringLiteral("no stream %1").arg(name));
    // A size the file's sectors cannot hold is damage, not a large workbook.
    const quint64 available = quint64(m_sectorCount) << m_sectorShift;
    if (e->size > available)
        fail(QStringLiteral("stream %1 of %2 bytes in a file of %3 bytes")
                 .arg(name)
                 .arg(e->size)
                 .arg(available));
    if (e->size > quint64(maxBytes))
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" ist zu groß: ihr Datenteil hat mehr als %2 MB.")
                        .arg(m_path)
                        .arg(maxBytes / (1024 * 1024)),
                    QStringLiteral("stream %1 of %2 bytes").arg(name).arg(e->size));
    if (e->size >= m_miniCutoff)
        return readChain(e->start, e->size, m_fat, m_sectorShift, nullptr);
    const Entry& root = m_entries.front();
    const QByteArray mini = readChain(root.start, root.size, m_fat, m_sectorShift, nullptr);
    return readChain(e->start, e->size, m_miniFat, m_miniShift, &mini);
}

} // namespace platform::sheet
