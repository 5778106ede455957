#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <QVariant>
#include <limits>

namespace platform::sheet {

// How a number format shows its number: as a plain number, a date, a time of day, both, or
// an elapsed time ("[hh]:mm:ss", 255:10:10) that is no point in time.
enum class DateKind { None, Date, Time, DateTime, Duration };

// Built-in formats 14-22 and 45-47 are dates and times (46, "[h]:mm:ss", a duration); a custom
// format is one when it shows day, month, year, hour or second parts outside quoted text,
// escapes and [colour] sections; one that begins with an elapsed part ([h], [mm], [ss]) and
// shows no date is a duration.
DateKind dateKindOfFormat(int builtinId, const QString& code);

// The number of digits a format pads a whole number to when its first section is nothing but
// zeros ("00000" gives 5; "0" and every other format give 0). Such numbers are postal codes and
// phone extensions: the reader keeps their formatted text ("01067").
int zeroPaddedWidth(const QString& code);

// The text a duration shows: whole hours, then minutes and seconds ("255:10:10" for 10.632...
// days); a negative duration gets a leading minus. `code` decides whether seconds are shown
// (they are when it holds an "s").
QString durationText(double days, const QString& code);

// A spreadsheet serial number (days since 1899-12-30, or since 1904-01-01) as a QDate, QTime
// or QDateTime. Excel counts a 29 February 1900 that never was: serials below 61 are one day off.
QVariant dateFromSerial(double serial, DateKind kind, bool base1904);

// Decodes the _xHHHH_ escapes of Office Open XML text (control characters and the like).
QString decodeXmlEscapes(QString text);

// Counts cells and the characters of the texts kept across a workbook being read, and refuses
// more than the limits allow.
class CellBudget {
public:
    CellBudget(const QString& path, qint64 maxCells, qint64 maxTextChars = std::numeric_limits<qint64>::max())
        : m_path(path), m_max(maxCells), m_maxText(maxTextChars) {}
    void take() {
        if (++m_count > m_max)
            fail();
    }
    void takeText(qint64 chars) {
        m_textChars += chars;
        if (m_textChars > m_maxText)
            failText();
    }

private:
    [[noreturn]] void fail() const;
    [[noreturn]] void failText() const;
    QString m_path;
    qint64 m_max;
    qint64 m_maxText;
    qint64 m_count = 0;
    qint64 m_textChars = 0;
};

// The text a whole number shows under a format that pads it to `width` digits (1067 with
// "00000" is "01067"); numbers with a fraction are rounded as the format shows them. An empty
// string when the number is too large for a plain integer.
QString zeroPaddedText(double value, int width);

// The error values a cell can show: the English codes and the German ones of Excel
// (#NV, #WERT!, #BEZUG!, #ZAHL!), and LibreOffice's "Err:502".
bool isErrorValueText(QStringView text);

// The longest text a reader keeps for one cell or shared string (the sheet storage's limit;
// spreadsheet programs stop at 32,767). Readers check it while a text grows.
inline constexpr qsizetype kMaxReadTextChars = qsizetype(1) << 20;
[[noreturn]] void failTextTooLong(const QString& path, const QString& where, qint64 limit);

// Error for a cell reference outside the grid.
[[noreturn]] void failBadCellReference(const QString& path, const QString& sheet, const QString& reference);

} // namespace platform::sheet
