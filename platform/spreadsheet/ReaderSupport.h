#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <QVariant>

namespace platform::sheet {

// How a number format shows its number: as a plain number, a date, a time of day or both.
enum class DateKind { None, Date, Time, DateTime };

// Built-in formats 14-22 and 45-47 are dates and times; a custom format is one when it shows
// day, month, year, hour or second parts outside quoted text, escapes and [colour] sections.
DateKind dateKindOfFormat(int builtinId, const QString& code);

// A spreadsheet serial number (days since 1899-12-30, or since 1904-01-01) as a QDate, QTime
// or QDateTime. Excel counts a 29 February 1900 that never was: serials below 61 are one day off.
QVariant dateFromSerial(double serial, DateKind kind, bool base1904);

// Decodes the _xHHHH_ escapes of Office Open XML text (control characters and the like).
QString decodeXmlEscapes(QString text);

// Counts cells across a workbook being read and refuses more than the limit allows.
class CellBudget {
public:
    CellBudget(const QString& path, qint64 maxCells) : m_path(path), m_max(maxCells) {}
    void take() {
        if (++m_count > m_max)
            fail();
    }

private:
    [[noreturn]] void fail() const;
    QString m_path;
    qint64 m_max;
    qint64 m_count = 0;
};

// Error for a cell reference outside the grid.
[[noreturn]] void failBadCellReference(const QString& path, const QString& sheet, const QString& reference);

} // namespace platform::sheet
