/*
 * Builds workbook bytes in memory from the bottom up: little-endian helpers make the fields, Biff
 * strings them into records, workbookStream joins records into one stream, and compoundFile wraps
 * finished streams in sectors. Both layout functions settle sizes before they write positions:
 * workbookStream builds its head twice, and compoundFile counts sectors before it chains them.
 * CompoundLayout carries sector numbers beside the bytes, so a caller can find a structure and
 * overwrite it with put32.
 */
#include "XlsTestWriter.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace xlstest {

namespace {

// Limits the data of one record; the four bytes of type and length come on top.
constexpr int kMaxRecordData = 8224;
// Closes a sector chain and also serves as the start of an empty one.
constexpr quint32 kEnd = 0xFFFFFFFE;
// Marks unused table entries and, in the directory, a missing sibling or child.
constexpr quint32 kFree = 0xFFFFFFFF;

bool needsTwoBytes(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

// Without twoBytes the high byte is dropped, so callers ask needsTwoBytes about the same text
// first.
QByteArray characters(QStringView text, bool twoBytes) {
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        if (twoBytes)
            out.append(char(c.unicode() >> 8));
    }
    return out;
}

// Rounds up: 513 bytes in units of 512 give 2, and 0 bytes give 0.
qint64 sectorsFor(qint64 bytes, qint64 unit) {
    return (bytes + unit - 1) / unit;
}

} // namespace

// Keeps the low 16 bits only, so 0x12345 is written as 45 23.
QByteArray u16(int value) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(value), b.data());
    return b;
}

QByteArray u32(quint32 value) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(value, b.data());
    return b;
}

QByteArray f64(double value) {
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray b(8, '\0');
    qToLittleEndian<quint64>(bits, b.data());
    return b;
}

// The length counts characters, not bytes. With lengthBytes 1 the text must not exceed 255
// characters.
QByteArray unicodeString(const QString& text, int lengthBytes) {
    const bool twoBytes = needsTwoBytes(text);
    QByteArray out = lengthBytes == 1 ? QByteArray(1, char(text.size())) : u16(int(text.size()));
    out.append(char(twoBytes ? 1 : 0));
    out.append(characters(text, twoBytes));
    return out;
}

// The four bytes at offset must already exist, as the array is not grown.
void put32(QByteArray& bytes, qint64 offset, quint32 value) {
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

Biff& Biff::record(quint16 type, const QByteArray& data) {
    qsizetype at = 0;
    // The body runs at least once, so empty data still gives a record of length 0, as the 0x000A
    // records need. Data of 10000 bytes gives 8224 under the given type, then 1776 under 0x003C.
    do {
        const qsizetype n = std::min<qsizetype>(data.size() - at, kMaxRecordData);
        m_bytes.append(u16(at == 0 ? type : 0x003C));
        m_bytes.append(u16(int(n)));
        m_bytes.append(data.mid(at, n));
        at += n;
    } while (at < data.size());
    return *this;
}

// partChars must be at least 1, or the loop would not advance. The prefix shares the first record
// with the count, the flag and the text: 8000 narrow characters make 8003 bytes, leaving 221 for
// the prefix.
Biff& Biff::recordWithText(quint16 type, const QByteArray& prefix, const QString& text, int partChars) {
    qsizetype at = 0;
    bool first = true;
    do {
        qsizetype n = std::min<qsizetype>(text.size() - at, partChars);
        // Wide characters take two bytes, so 4000 of them fill 8000 bytes and stay under the
        // record limit.
        if (needsTwoBytes(QStringView(text).mid(at, n)))
            n = std::min<qsizetype>(n, 4000);
        // Asked again because the shortened part may have lost its wide characters; each part
        // picks its own width.
        const bool twoBytes = needsTwoBytes(QStringView(text).mid(at, n));
        QByteArray data = first ? prefix + u16(int(text.size())) : QByteArray();
        data.append(char(twoBytes ? 1 : 0));
        data.append(characters(QStringView(text).mid(at, n), twoBytes));
        m_bytes.append(u16(first ? type : 0x003C));
        m_bytes.append(u16(int(data.size())));
        m_bytes.append(data);
        at += n;
        first = false;
    } while (at < text.size());
    return *this;
}

Biff& Biff::append(const Biff& other) {
    m_bytes.append(other.m_bytes);
    return *this;
}

QByteArray cell(int row, int column, int xf) {
    return u16(row) + u16(column) + u16(xf);
}

Biff bof(int substreamType, int version) {
    QByteArray data = u16(version) + u16(substreamType);
    data.append(version == 0x0600 ? QByteArray(12, '\0') : QByteArray(4, '\0'));
    return Biff().record(0x0809, data);
}

QByteArray workbookStream(const Biff& globals, const std::vector<SheetSpec>& sheets, int version) {
    const bool biff8 = version == 0x0600;
    const auto boundSheet = [&](const SheetSpec& s, quint32 offset) {
        QByteArray data = u32(offset) + QByteArray(1, char(s.hiddenState)) + QByteArray(1, char(s.type));
        data.append(biff8 ? unicodeString(s.name, 1)
                          : QByteArray(1, char(s.name.size())) + s.name.toLatin1());
        return data;
    };
    // Offsets take four bytes whatever their value, so the head has the same size on both passes.
    const auto build = [&](const std::vector<quint32>& offsets) {
        Biff head = bof(0x0005, version);
        head.append(globals);
        for (size_t i = 0; i < sheets.size(); ++i)
            head.record(0x0085, boundSheet(sheets[i], offsets[i]));
        head.record(0x000A, {});
        return head;
    };
    std::vector<quint32> offsets(sheets.size(), 0);
    Biff stream = build(offsets);
    Biff bodies;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Counted from the start of the stream: with a 100-byte head and a first body of 60 bytes,
        // the sheets start at 100 and 160.
        offsets[i] = quint32(stream.size() + bodies.size());
        const int type = sheets[i].type == 2 ? 0x0020 : sheets[i].type == 1 ? 0x0040 : 0x0010;
        bodies.append(bof(type, version)).append(sheets[i].cells).record(0x000A, {});
    }
    stream = build(offsets);
    return stream.bytes() + bodies.bytes();
}

CompoundLayout compoundFile(const std::vector<std::pair<QString, QByteArray>>& streams) {
    CompoundLayout layout;
    QByteArray mini;
    std::vector<quint32> miniFat;
    qint64 largeSectors = 0;
    for (const auto& [name, data] : streams) {
        if (data.size() < 4096) {
            const qint64 n = sectorsFor(data.size(), 64);
            // An empty stream owns no mini sector and gets the end marker as its start, which is
            // -2 as an int.
            layout.firstSector.push_back(n ? int(miniFat.size()) : int(kEnd));
            // Before each push the table size is the entry's own index, so size + 1 names the next
            // mini sector. A first stream of 100 bytes gives the entries 1 and kEnd, and 28 bytes
            // of padding.
            for (qint64 i = 0; i < n; ++i)
                miniFat.push_back(i + 1 < n ? quint32(miniFat.size() + 1) : kEnd);
            mini.append(data);
            mini.append(QByteArray(n * 64 - data.size(), '\0'));
        } else {
            // Holds the stream's place until its sectors are allocated below, keeping firstSector
            // parallel to streams.
            layout.firstSector.push_back(-1);
            largeSectors += sectorsFor(data.size(), 512);
        }
    }
    const qint64 dirSectors = sectorsFor(128 * qint64(streams.size() + 1), 512);
    const qint64 miniFatSectors = sectorsFor(4 * qint64(miniFat.size()), 512);
    const qint64 miniSectors = sectorsFor(mini.size(), 512);
    const qint64 body = dirSectors + miniFatSectors + miniSectors + largeSectors;
    // The table also has entries for its own sectors, so its size is raised until it fits: a body
    // of 128 sectors needs 129 entries with one table sector, hence two.
    qint64 fatSectors = 1;
    while (fatSectors * 128 < body + fatSectors)
        ++fatSectors;
    const qint64 total = fatSectors + body;

    std::vector<quint32> fat(size_t(fatSectors * 128), kFree);
    qint64 next = 0;
    // Hands out consecutive sectors and chains them. The calls must follow the order in which the
    // parts are joined at the end, or the chains point at the wrong data.
    const auto allocate = [&](qint64 count) {
        const qint64 start = next;
        for (qint64 i = 0; i < count; ++i)
            fat[size_t(next + i)] = i + 1 < count ? quint32(next + i + 1) : kEnd;
        next += count;
        return count ? quint32(start) : kEnd;
    };
    for (qint64 i = 0; i < fatSectors; ++i)
        fat[size_t(i)] = 0xFFFFFFFD;
    next = fatSectors;
    layout.directorySector = int(allocate(dirSectors));
    const quint32 miniFatStart = allocate(miniFatSectors);
    layout.miniFatSector = miniFatSectors ? int(miniFatStart) : -1;
    const quint32 miniStart = allocate(miniSectors);
    QByteArray large;
    for (size_t i = 0; i < streams.size(); ++i) {
        const QByteArray& data = streams[i].second;
        if (data.size() < 4096)
            continue;
        layout.firstSector[i] = int(allocate(sectorsFor(data.size(), 512)));
        large.append(data);
        large.append(QByteArray(sectorsFor(data.size(), 512) * 512 - data.size(), '\0'));
    }

    QByteArray header(512, '\0');
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.replace(0x18, 2, u16(0x3E));
    header.replace(0x1A, 2, u16(3));
    header.replace(0x1C, 2, u16(0xFFFE));
    // Sector sizes as powers of two: 9 gives 512 and 6 gives 64, matching the units used above.
    header.replace(0x1E, 2, u16(9));
    header.replace(0x20, 2, u16(6));
    header.replace(0x2C, 4, u32(quint32(fatSectors)));
    header.replace(0x30, 4, u32(quint32(layout.directorySector)));
    header.replace(0x38, 4, u32(4096));
    header.replace(0x3C, 4, u32(miniFatStart));
    header.replace(0x40, 4, u32(quint32(miniFatSectors)));
    header.replace(0x44, 4, u32(kEnd));
    // The header lists at most 109 table sectors, which bounds the file at 109 * 128 sectors.
    for (int i = 0; i < 109; ++i)
        header.replace(0x4C + 4 * i, 4, u32(i < fatSectors ? quint32(i) : kFree));

    QByteArray directory(dirSectors * 512, '\0');
    // Names may have up to 31 characters; with the closing zero, left from the zeroed buffer, they
    // fill the 64 bytes before 0x40.
    const auto entry = [&](int index, const QString& name, int type, quint32 right, quint32 child,
                           quint32 start, quint32 size) {
        char* e = directory.data() + 128 * index;
        for (int c = 0; c < name.size(); ++c)
            qToLittleEndian<quint16>(name[c].unicode(), e + 2 * c);
        qToLittleEndian<quint16>(quint16(2 * (name.size() + 1)), e + 0x40);
        e[0x42] = char(type);
        e[0x43] = 1;
        qToLittleEndian<quint32>(kFree, e + 0x44);
        qToLittleEndian<quint32>(right, e + 0x48);
        qToLittleEndian<quint32>(child, e + 0x4C);
        qToLittleEndian<quint32>(start, e + 0x74);
        qToLittleEndian<quint32>(size, e + 0x78);
    };
    const int entries = int(directory.size() / 128);
    // Blanks every slot first, since a directory sector holds four entries and some may stay
    // unused.
    for (int i = 0; i < entries; ++i)
        entry(i, QString(), 0, kFree, kFree, 0, 0);
    // The root entry owns the mini stream. Its size is taken here, before mini is padded to whole
    // sectors.
    entry(0, QStringLiteral("Root Entry"), 5, kFree, streams.empty() ? kFree : 1, miniStart,
          quint32(mini.size()));
    // Streams form a chain of right siblings: with three, the root's child is 1, then 1 leads to
    // 2, 2 to 3, and 3 to none.
    for (size_t i = 0; i < streams.size(); ++i)
        entry(int(i + 1), streams[i].first, 2, i + 1 < streams.size() ? quint32(i + 2) : kFree, kFree,
              quint32(layout.firstSector[i]), quint32(streams[i].second.size()));

    QByteArray fatBytes;
    for (quint32 v : fat)
        fatBytes.append(u32(v));
    QByteArray miniFatBytes;
    for (quint32 v : miniFat)
        miniFatBytes.append(u32(v));
    // Bytes of 0xFF make the spare entries equal to kFree.
    miniFatBytes.append(QByteArray(miniFatSectors * 512 - miniFatBytes.size(), '\xFF'));
    mini.append(QByteArray(miniSectors * 512 - mini.size(), '\0'));

    layout.bytes = header + fatBytes + directory + miniFatBytes + mini + large;
    // The extra 512 bytes are the header, so sector n starts at 512 * (n + 1).
    Q_ASSERT(layout.bytes.size() == 512 * (total + 1));
    return layout;
}

} // namespace xlstest
