#include "platform/spreadsheet/BiffWorkbookReader.h"

#include "platform/codepage/Codepage.h"
#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CompoundFile.h"

#include <QLocale>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace platform::sheet {

namespace {

// Record types of the workbook globals and of a worksheet's cell table.
enum Record : quint16 {
    kFormula = 0x0006,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kWindow1 = 0x003D,
    kCodePage = 0x0042,
    kWsBool = 0x0081,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
};

// The sheet types of a sheet's BOF record and of its entry in the sheet list.
constexpr quint16 kGlobalsSubstream = 0x0005;
constexpr quint16 kChartSubstream = 0x0020;
constexpr quint16 kMacroSubstream = 0x0040;
constexpr int kWorksheetOrDialog = 0;
constexpr int kChartSheet = 2;

// The BIFF grid: 65,536 rows and 256 columns.
constexpr int kBiffColumns = 256;
constexpr int kMaxCellText = 32767;
constexpr qint64 kProgressStep = 256 * 1024;

quint16 le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

double rkValue(quint32 rk) {
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

double doubleAt(const char* p) {
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString errorText(quint8 code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

} // namespace

BiffVersion biffVersionOf(QByteArrayView stream) {
    if (stream.size() < 8)
        return BiffVersion::Unknown;
    const quint16 type = le16(stream.data());
    const quint16 length = le16(stream.data() + 2);
    // Excel 2.1, 3 and 4 start with BOF records of their own numbers.
    if (type == 0x0009 || type == 0x0209 || type == 0x0409)
        return BiffVersion::Older;
    if (type != biff::kBof || length < 4)
        return BiffVersion::Unknown;
    switch (le16(stream.data() + 4)) {
    case 0x0600:
        return BiffVersion::Biff8;
    case 0x0500:
        return BiffVersion::Biff5;
    case 0x0200:
    case 0x0300:
    case 0x0400:
        return BiffVersion::Older;
    default:
        return BiffVersion::Unknown;
    }
}

BiffWorkbookReader::BiffWorkbookReader(const QString& path, QByteArrayView stream, BiffVersion version,
                                       const ReadLimits& limits)
    : m_path(path), m_stream(stream), m_biff8(version == BiffVersion::Biff8), m_limits(limits),
      m_budget(path, limits.maxCells, limits.maxTextChars) {}

Workbook BiffWorkbookReader::read() {
    BiffRecordStream records(m_path, m_stream);
    readGlobals(records);
    m_numberFormats.reserve(m_xfFormats.size());
    // Each number format is analysed once, however many cell formats name it.
    QHash<quint16, size_t> analysed;
    for (quint16 id : m_xfFormats) {
        const auto known = analysed.constFind(id);
        if (known != analysed.constEnd()) {
            m_numberFormats.push_back(m_numberFormats[*known]);
            continue;
        }
        const QString code = m_formatCodes.value(id);
        analysed.insert(id, m_numberFormats.size());
        m_numberFormats.push_back({dateKindOfFormat(id, code), zeroPaddedWidth(code), code});
    }

    Workbook book;
    CellBudget& budget = m_budget;
    // Sheets follow the globals in tab order, each after the one before: reading each part of
    // the stream once keeps the time linear in its size.
    qint64 end = records.position();
    for (const SheetEntry& entry : m_sheets) {
        SheetKind kind = SheetKind::OtherSheet;
        if (entry.type == kChartSheet)
            kind = SheetKind::ChartSheet;
        if (entry.type == kWorksheetOrDialog) {
            if (entry.offset < end || entry.offset >= records.size())
                records.fail(QStringLiteral("sheet \"%1\" at %2 outside the stream part after %3")
                                 .arg(entry.name)
                                 .arg(entry.offset)
                                 .arg(end));
            kind = kindOfSubstream(records, entry.offset);
        }
        Worksheet& sheet = book.addSheet(entry.name, kind);
        sheet.setHidden(entry.hidden);
        if (kind == SheetKind::Worksheet) {
            ++m_sheetSerial;
            readCells(records, entry.offset, sheet, budget);
            end = records.position();
        } else if (entry.type == kWorksheetOrDialog) {
            end = entry.offset + 1;
        }
    }
    if (m_activeTab < book.sheetCount())
        book.setActiveSheetIndex(m_activeTab);
    return book;
}

void BiffWorkbookReader::reportProgress(const BiffRecordStream& records) {
    if (m_limits.progress && records.position() - m_lastProgress >= kProgressStep) {
        m_lastProgress = records.position();
        m_limits.progress(m_lastProgress, records.size());
    }
}

void BiffWorkbookReader::readGlobals(BiffRecordStream& records) {
    if (!records.next() || records.type() != biff::kBof || records.data().size() < 4 ||
        le16(records.data().data() + 2) != kGlobalsSubstream)
        records.fail(QStringLiteral("the stream does not begin with the workbook globals"));
    while (records.next()) {
        const QByteArrayView data = records.data();
        switch (records.type()) {
        case biff::kEof:
            return;
        case kFilePass:
            throw Error(
                QStringLiteral("Die Arbeitsmappe \"%1\" ist mit einem Kennwort geschützt (verschlüsselt). "
                               "Bitte heben Sie den Kennwortschutz auf und speichern Sie sie erneut.")
                    .arg(m_path),
                QStringLiteral("BIFF: FILEPASS record (encrypted or obfuscated workbook)"));
        case kCodePage:
            // BIFF5 texts are bytes in the workbook's code page; one the system cannot convert
            // is left to a converter.
            if (!m_biff8 && data.size() >= 2) {
                const int page = le16(data.data());
                // 367 is ASCII, 32769 Windows-1252 as Excel writes it, 32768 Mac Roman.
                m_codePage = page == 367 || page == 32769 ? 1252 : page == 32768 ? 10000 : page;
                bool known = false;
                codepage::fromWindowsCodePage(QByteArray("A"), m_codePage, &known);
                if (!known)
                    throw UnsupportedBiffError(
                        QStringLiteral(
                            "Die Arbeitsmappe \"%1\" ist im Format von Excel 5.0/95 mit der Zeichentabelle "
                            "%2 gespeichert, die nicht gelesen werden kann. Bitte öffnen Sie sie in Excel "
                            "oder LibreOffice und speichern Sie sie als Excel-Arbeitsmappe (.xlsx).")
                            .arg(m_path)
                            .arg(page),
                        QStringLiteral("BIFF5 code page %1").arg(page));
            }
            break;
        case kDateMode:
            if (data.size() >= 2)
                m_base1904 = le16(data.data()) != 0;
            break;
        case kWindow1:
            if (!m_windowSeen && data.size() >= 12) {
                m_windowSeen = true;
                m_activeTab = le16(data.data() + 10);
            }
            break;
        case kBoundSheet: {
            BiffDataReader reader(records, {data}, m_biff8, m_codePage);
            SheetEntry entry;
            entry.offset = reader.u32();
            entry.hidden = (reader.u8() & 0x03) != 0;
            entry.type = reader.u8();
            entry.name = reader.text(1);
            m_sheets.push_back(entry);
            break;
        }
        case kFormat: {
            BiffDataReader reader(records, records.dataWithContinuations(), m_biff8, m_codePage);
            const quint16 id = reader.u16();
            m_formatCodes.insert(id, reader.text(m_biff8 ? 2 : 1));
            break;
        }
        case kXf:
            if (data.size() < 4)
                records.fail(QStringLiteral("XF record of %1 bytes").arg(data.size()));
            m_xfFormats.push_back(le16(data.data() + 2));
            break;
        case kSst:
            if (m_biff8)
                readSharedStrings(records);
            break;
        default:
            break;
        }
        reportProgress(records);
    }
    records.fail(QStringLiteral("workbook globals without EOF"));
}

void BiffWorkbookReader::readSharedStrings(BiffRecordStream& records) {
    const std::vector<QByteArrayView> segments = records.dataWithContinuations();
    qint64 bytes = 0;
    for (QByteArrayView s : segments)
        bytes += s.size();
    BiffDataReader reader(records, segments, true);
    reader.u32(); // references in the workbook, not needed
    const quint32 unique = reader.u32();
    // Every string takes at least three bytes: the count cannot make the list outgrow the data.
    m_strings.reserve(qsizetype(std::min<qint64>(unique, bytes / 3)));
    // The table counts against the text budget as it grows, as the .xlsx reader's does.
    for (quint32 i = 0; i < unique && !reader.atEnd(); ++i) {
        m_strings.append(reader.richText());
        m_budget.takeText(m_strings.constLast().size());
    }
}

SheetKind BiffWorkbookReader::kindOfSubstream(BiffRecordStream& records, qint64 offset) {
    records.seek(offset);
    if (!records.next() || records.type() != biff::kBof || records.data().size() < 4)
        records.fail(QStringLiteral("no BOF record at sheet offset %1").arg(offset));
    const quint16 type = le16(records.data().data() + 2);
    if (type == kChartSubstream)
        return SheetKind::ChartSheet;
    if (type == kMacroSubstream)
        return SheetKind::OtherSheet;
    // A dialog sheet is a worksheet substream whose WSBOOL record says so; that record comes
    // before the cell table.
    while (records.next() && records.type() != biff::kEof && records.type() != kDimensions &&
           records.type() != biff::kBof) {
        if (records.type() == kWsBool && records.data().size() >= 2 && (le16(records.data().data()) & 0x0010))
            return SheetKind::OtherSheet;
    }
    return SheetKind::Worksheet;
}

Worksheet::TextRef BiffWorkbookReader::putText(Worksheet& sheet, int row, int column, const QString& text,
                                               CellBudget& budget) const {
    if (text.isEmpty())
        return {};
    if (text.size() > kMaxCellText)
        throw Error(QStringLiteral(
                        "Die Arbeitsmappe \"%1\" ist beschädigt: die Zelle %2 im Blatt \"%3\" enthält einen "
                        "Text von %4 Zeichen, eine Zelle fasst höchstens 32.767 Zeichen.")
                        .arg(m_path, cellAddress(row, column, false), sheet.name())
                        .arg(QLocale(QLocale::German).toString(text.size())),
                    QStringLiteral("BIFF: text of %1 characters").arg(text.size()));
    budget.take();
    budget.takeText(text.size());
    return sheet.storeText(row, column, text);
}

void BiffWorkbookReader::putSharedText(Worksheet& sheet, int row, int column, quint32 index,
                                       CellBudget& budget) {
    const QString& text = m_strings.at(index);
    if (text.isEmpty())
        return;
    // Every cell of a sheet that shows the same shared string refers to one copy in the sheet;
    // the table is the workbook's, marked with the sheet that filled an entry.
    if (m_sharedCopies.empty())
        m_sharedCopies.resize(size_t(m_strings.size()));
    SharedCopy& copy = m_sharedCopies[index];
    if (copy.sheet == m_sheetSerial) {
        budget.take();
        sheet.storeTextRef(row, column, {copy.offset, quint32(text.size())});
        return;
    }
    copy.offset = putText(sheet, row, column, text, budget).offset;
    copy.sheet = m_sheetSerial;
}

void BiffWorkbookReader::putNumber(Worksheet& sheet, int row, int column, quint16 xf, double value,
                                   CellBudget& budget) const {
    budget.take();
    if (xf < m_numberFormats.size() && std::isfinite(value)) {
        const NumberFormat& format = m_numberFormats[xf];
        if (format.dateKind == DateKind::Duration) {
            sheet.storeText(row, column, durationText(value, format.code));
            return;
        }
        if (format.dateKind != DateKind::None) {
            sheet.storeValue(row, column, dateFromSerial(value, format.dateKind, m_base1904));
            return;
        }
        // Postal codes and the like keep the zeros their format shows.
        if (format.padWidth > 0 && std::fabs(value) < 1e15) {
            const qint64 whole = std::llround(value);
            QString text = QString::number(whole < 0 ? -whole : whole).rightJustified(format.padWidth, u'0');
            if (whole < 0)
                text.prepend(u'-');
            sheet.storeText(row, column, text);
            return;
        }
    }
    sheet.storeNumber(row, column, value);
}

void BiffWorkbookReader::readCells(BiffRecordStream& records, qint64 offset, Worksheet& sheet,
                                   CellBudget& budget) {
    records.seek(offset);
    records.next(); // the BOF record, checked before
    int depth = 1;
    // A formula whose result is text: the text follows in a STRING record.
    int pendingRow = 0, pendingColumn = 0;
    while (records.next()) {
        const quint16 type = records.type();
        reportProgress(records);
        // Embedded charts are substreams of their own inside the sheet's.
        if (type == biff::kBof) {
            ++depth;
            continue;
        }
        if (type == biff::kEof) {
            if (--depth == 0)
                return;
            continue;
        }
        if (depth > 1)
            continue;
        if (type == kString) {
            if (pendingRow) {
                BiffDataReader reader(records, records.dataWithContinuations(), m_biff8, m_codePage);
                putText(sheet, pendingRow, pendingColumn, reader.text(2), budget);
                pendingRow = 0;
            }
            continue;
        }
        // Shared-formula, array and table records follow a formula and hold no value.
        if (type == kSharedFormula || type == kArray || type == kTable || type == biff::kContinue)
            continue;
        pendingRow = 0;
        const bool cell = type == kFormula || type == kNumber || type == kRk || type == kMulRk ||
                          type == kLabelSst || type == kLabel || type == kRString || type == kBoolErr;
        if (cell)
            readCell(records, sheet, budget, pendingRow, pendingColumn);
    }
    records.fail(QStringLiteral("sheet \"%1\" without EOF").arg(sheet.name()));
}

void BiffWorkbookReader::readCell(BiffRecordStream& records, Worksheet& sheet, CellBudget& budget,
                                  int& pendingRow, int& pendingColumn) {
    const quint16 type = records.type();
    const QByteArrayView data = records.data();
    const auto need = [&](qsizetype bytes) {
        if (data.size() < bytes)
            records.fail(QStringLiteral("cell record %1 of %2 bytes")
                             .arg(type, 4, 16, QLatin1Char('0'))
                             .arg(data.size()));
    };
    need(6);
    const char* p = data.data();
    const int row = le16(p) + 1;
    const int column = le16(p + 2) + 1;
    const quint16 xf = le16(p + 4);
    const auto checkColumn = [&](int c) {
        if (c > kBiffColumns)
            failBadCellReference(m_path, sheet.name(), QStringLiteral("R%1C%2").arg(row).arg(c));
    };
    checkColumn(column);
    switch (type) {
    case kNumber:
        need(14);
        putNumber(sheet, row, column, xf, doubleAt(p + 6), budget);
        break;
    case kRk:
        need(10);
        putNumber(sheet, row, column, xf, rkValue(qFromLittleEndian<quint32>(p + 6)), budget);
        break;
    case kMulRk: {
        const qsizetype count = (data.size() - 6) / 6;
        for (qsizetype i = 0; i < count; ++i) {
            const char* item = p + 4 + 6 * i;
            checkColumn(column + int(i));
            putNumber(sheet, row, column + int(i), le16(item), rkValue(qFromLittleEndian<quint32>(item + 2)),
                      budget);
        }
        break;
    }
    case kLabelSst: {
        need(10);
        const quint32 index = qFromLittleEndian<quint32>(p + 6);
        if (index >= quint32(m_strings.size()))
            records.fail(QStringLiteral("shared string %1 of %2").arg(index).arg(m_strings.size()));
        putSharedText(sheet, row, column, index, budget);
        break;
    }
    case kLabel:
    case kRString: {
        std::vector<QByteArrayView> segments = records.dataWithContinuations();
        segments.front() = segments.front().sliced(6);
        BiffDataReader reader(records, std::move(segments), m_biff8, m_codePage);
        putText(sheet, row, column, reader.text(2), budget);
        break;
    }
    case kBoolErr:
        need(8);
        if (p[7]) {
            budget.take();
            sheet.noteErrorCell(row, column, errorText(quint8(p[6])));
        } else {
            budget.take();
            sheet.storeBool(row, column, p[6] != 0);
        }
        break;
    case kFormula:
        need(20);
        if (putFormulaResult(sheet, row, column, xf, p, budget)) {
            pendingRow = row;
            pendingColumn = column;
        }
        break;
    default:
        break;
    }
}

bool BiffWorkbookReader::putFormulaResult(Worksheet& sheet, int row, int column, quint16 xf, const char* p,
                                          CellBudget& budget) const {
    // The cached result: a number, or a marker 0xFFFF in the top bytes and a type.
    if (le16(p + 12) != 0xFFFF) {
        putNumber(sheet, row, column, xf, doubleAt(p + 6), budget);
        return false;
    }
    switch (p[6]) {
    case 0:
        return true;
    case 1:
        budget.take();
        sheet.storeBool(row, column, p[8] != 0);
        return false;
    case 2:
        budget.take();
        sheet.noteErrorCell(row, column, errorText(quint8(p[8])));
        return false;
    default: // an empty text
        return false;
    }
}

} // namespace platform::sheet
