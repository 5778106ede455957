#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// A small writer of Excel binary workbooks for the tests: BIFF records and the compound file
// around them, in a fixed layout that a test can damage on purpose.
namespace xlstest {

QByteArray u16(int value);
QByteArray u32(quint32 value);
QByteArray f64(double value);

// A BIFF8 string: a length field of `lengthBytes` (1 or 2), the flag byte, the characters in
// one byte each when they all fit, else in two.
QByteArray unicodeString(const QString& text, int lengthBytes = 2);

// A sequence of BIFF records. Data longer than a record may hold goes on in CONTINUE records.
class Biff {
public:
    Biff& record(quint16 type, const QByteArray& data);
    // A record whose data ends with a long text: the text is split over CONTINUE records, each
    // part of the text starting with its flag byte, as Excel writes it.
    Biff& recordWithText(quint16 type, const QByteArray& prefix, const QString& text, int partChars = 8000);
    Biff& append(const Biff& other);
    const QByteArray& bytes() const { return m_bytes; }
    qint64 size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// Cell records (row and column 0-based, as the file counts).
QByteArray cell(int row, int column, int xf = 0);
Biff bof(int substreamType, int version = 0x0600);

// A workbook stream with the given sheets, each of `cells` records between its BOF and EOF;
// `globals` are extra records written after the BOF of the globals (FILEPASS, DATEMODE, SST,
// FORMAT, XF, ...). Sheet offsets are filled in.
struct SheetSpec {
    QString name;
    Biff cells;
    int type = 0; // 0 worksheet, 1 macro sheet, 2 chart
    int hiddenState = 0;
};
QByteArray workbookStream(const Biff& globals, const std::vector<SheetSpec>& sheets, int version = 0x0600);

// A version 3 compound file (512-byte sectors) holding the streams at the root. Streams under
// 4,096 bytes go to the mini stream. The layout: allocation sectors first, then the directory,
// the mini allocation table, the mini stream and the large streams in order.
struct CompoundLayout {
    QByteArray bytes;
    int directorySector = 0;
    int miniFatSector = -1;
    std::vector<int> firstSector; // per stream: first sector (or mini sector)
};
CompoundLayout compoundFile(const std::vector<std::pair<QString, QByteArray>>& streams);

// Patches a 32-bit value in place.
void put32(QByteArray& bytes, qint64 offset, quint32 value);
// The file offset of entry `index` of the allocation table (which lies in the first sectors).
inline qint64 fatEntryOffset(int index) {
    return 512 + 4 * qint64(index);
}
// The file offset of directory entry `index`.
inline qint64 directoryEntryOffset(const CompoundLayout& layout, int index) {
    return 512 * qint64(layout.directorySector + 1) + 128 * qint64(index);
}

} // namespace xlstest
