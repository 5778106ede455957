#pragma once

#include "platform/core/Error.h"
#include "platform/spreadsheet/ReaderSupport.h"
#include "platform/spreadsheet/Workbook.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform::sheet {

class BiffRecordStream;

// The Excel versions a workbook stream can hold, told by its first record.
enum class BiffVersion {
    Biff8, // Excel 97 to 2003 (and every later Excel saving .xls)
    Biff5, // Excel 5 and 95
    Older, // Excel 2.1, 3 and 4: files of their own, no compound file
    Unknown,
};
BiffVersion biffVersionOf(QByteArrayView stream);

// Thrown for a workbook of an older Excel this reader does not read (a BIFF5 workbook in a code
// page other than Windows-1252); another program may still convert it.
class UnsupportedBiffError : public Error {
public:
    using Error::Error;
};

// Reads a BIFF8 or BIFF5 workbook stream (the "Workbook" or "Book" stream of an .xls) into a
// workbook: the sheet list with kinds, hidden state and the active tab; the shared strings, number
// formats and 1904 date system; and every cell value, formula cells with their cached result.
// Error values read as empty cells, noted on their sheet. Refuses an encrypted workbook.
class BiffWorkbookReader {
public:
    BiffWorkbookReader(const QString& path, QByteArrayView stream, BiffVersion version,
                       const ReadLimits& limits);

    Workbook read();

private:
    struct SheetEntry {
        qint64 offset;
        bool hidden;
        int type;
        QString name;
    };
    // How the cells of one XF record show their numbers.
    struct NumberFormat {
        DateKind dateKind;
        int padWidth;
        QString code;
    };

    void readGlobals(BiffRecordStream& records);
    void readSharedStrings(BiffRecordStream& records);
    SheetKind kindOfSubstream(BiffRecordStream& records, qint64 offset);
    void readCells(BiffRecordStream& records, qint64 offset, Worksheet& sheet, CellBudget& budget);
    // One cell record of readCells() (the record `records` stands at) into the sheet; a formula
    // whose result is text sets the pending cell its STRING record fills. Run for every cell:
    // kept inline, as fast as one function.
    Q_ALWAYS_INLINE void readCell(BiffRecordStream& records, Worksheet& sheet, CellBudget& budget,
                                  int& pendingRow, int& pendingColumn);
    // A formula's cached result (`p`: its record); true when the text follows in a STRING record.
    bool putFormulaResult(Worksheet& sheet, int row, int column, quint16 xf, const char* p,
                          CellBudget& budget) const;
    void putNumber(Worksheet& sheet, int row, int column, quint16 xf, double value, CellBudget& budget) const;
    Worksheet::TextRef putText(Worksheet& sheet, int row, int column, const QString& text,
                               CellBudget& budget) const;
    void putSharedText(Worksheet& sheet, int row, int column, quint32 index, CellBudget& budget);
    void reportProgress(const BiffRecordStream& records);

    QString m_path;
    QByteArrayView m_stream;
    bool m_biff8;
    const ReadLimits& m_limits;
    CellBudget m_budget; // cells and text characters of the whole workbook
    qint64 m_lastProgress = 0;

    int m_codePage = 1252; // of BIFF5 byte strings
    bool m_base1904 = false;
    int m_activeTab = 0;
    bool m_windowSeen = false;
    std::vector<SheetEntry> m_sheets;
    QHash<int, QString> m_formatCodes;
    std::vector<quint16> m_xfFormats;
    std::vector<NumberFormat> m_numberFormats;
    QStringList m_strings;
    // Where the sheet being read keeps its copy of each shared string (valid for `sheet`).
    struct SharedCopy {
        quint64 offset = 0;
        int sheet = 0;
    };
    std::vector<SharedCopy> m_sharedCopies;
    int m_sheetSerial = 0; // 1 for the first worksheet read, and so on
};

} // namespace platform::sheet
