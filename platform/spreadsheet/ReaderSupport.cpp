/*
 * Helpers that turn raw cell numbers and texts into what a spreadsheet shows, and that raise the
 * errors for exceeded limits and bad references. A format code is first classified by
 * dateKindOfFormat or zeroPaddedWidth; the result then steers dateFromSerial or zeroPaddedText.
 * Numbers that cannot be converted come back unchanged from dateFromSerial and as an empty string
 * from zeroPaddedText, so a caller has to allow for both.
 */
#include "platform/spreadsheet/ReaderSupport.h"

#include "platform/core/Error.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace platform::sheet {

// The built-in id decides first, and the code is scanned only when the id is not a known date or
// time. The scan collects which parts occur and judges them together at the end, because the
// meaning of "m" depends on its neighbours.
DateKind dateKindOfFormat(int builtinId, const QString& code) {
    // Must come before the range check below, which includes 46 and would call it a time.
    if (builtinId == 46)
        return DateKind::Duration;
    if (builtinId >= 14 && builtinId <= 17)
        return DateKind::Date;
    if ((builtinId >= 18 && builtinId <= 21) || (builtinId >= 45 && builtinId <= 47))
        return DateKind::Time;
    if (builtinId == 22)
        return DateKind::DateTime;
    if (code.isEmpty())
        return DateKind::None;
    bool day = false, month = false, year = false, hour = false, second = false;
    bool elapsedFirst = false;
    bool seenPart = false;
    // Only the first section counts (positive numbers); text in quotes, escaped characters and
    // bracketed parts ([Red], [$-407]) are not format letters, except elapsed times [h] [mm] [ss].
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == u';')
            break;
        if (c == u'"') {
            // Jumps to the closing quote; an unclosed quote ends the scan, and the parts found so
            // far decide.
            i = code.indexOf(u'"', i + 1);
            if (i < 0)
                break;
            continue;
        }
        // Each of these consumes the character after it: an escaped literal, a space of that
        // character's width, or a fill character. In "0\d" the "d" is therefore no day.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            // Only a run of one letter counts, so [hh] is elapsed time while [Red] is skipped. Any
            // such run sets hour, even [mm], which keeps it from being taken for a month.
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u's' || inner[0] == u'm') &&
                inner.count(inner[0]) == inner.size()) {
                hour = true;
                if (!seenPart)
                    elapsedFirst = true;
                seenPart = true;
            }
            i = end;
            continue;
        }
        if (QStringView(u"dmyhs").contains(c))
            seenPart = true;
        if (c == u'd')
            day = true;
        else if (c == u'm')
            month = true;
        else if (c == u'y')
            year = true;
        else if (c == u'h')
            hour = true;
        else if (c == u's')
            second = true;
    }
    const bool time = hour || second;
    // "m" next to hours or seconds is minutes: a date needs d or y, or m without a time.
    const bool date = day || year || (month && !time);
    // "[h]:mm:ss" has an elapsed part first and no date, so it is a duration. "d [h]:mm" meets the
    // day first and becomes a DateTime.
    if (elapsedFirst && !date)
        return DateKind::Duration;
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    if (time)
        return DateKind::Time;
    return DateKind::None;
}

int zeroPaddedWidth(const QString& code) {
    QStringView first(code);
    const qsizetype semicolon = first.indexOf(u';');
    if (semicolon >= 0)
        first = first.left(semicolon);
    // Fifteen digits match the bound of 1e15 in zeroPaddedText. "00000;-00000" is cut to "00000"
    // and gives 5.
    if (first.size() < 2 || first.size() > 15)
        return 0;
    for (QChar c : first)
        if (c != u'0')
            return 0;
    return int(first.size());
}

// Hours are not padded and do not wrap: 1.5 days are 129600 seconds and give "36:00:00". The value
// must not be NaN, which the upper bound does not catch; dateFromSerial checks this before it
// calls.
QString durationText(double days, const QString& code) {
    const bool negative = days < 0;
    // Whole seconds, rounded as a spreadsheet program shows them; bounded so that a hostile
    // value cannot overflow the integer conversion.
    const double seconds = std::min(std::fabs(days) * 86400.0 + 0.5, 9.0e15);
    const qint64 total = qint64(seconds);
    const qint64 hours = total / 3600;
    const int minutes = int(total / 60 % 60);
    const int secs = int(total % 60);
    QString text = QStringLiteral("%1%2:%3")
                       .arg(negative && total > 0 ? QStringLiteral("-") : QString())
                       .arg(hours)
                       .arg(minutes, 2, 10, QLatin1Char('0'));
    // An empty code counts as showing seconds, which dateFromSerial relies on. Without seconds the
    // rest is cut off, not rounded into the minutes.
    if (code.isEmpty() || code.contains(u's', Qt::CaseInsensitive))
        text += QStringLiteral(":%1").arg(secs, 2, 10, QLatin1Char('0'));
    return text;
}

// The result type follows the value as well as the kind: a duration becomes text, and a number
// outside the calendar range stays a double.
QVariant dateFromSerial(double serial, DateKind kind, bool base1904) {
    if (kind == DateKind::Duration)
        return std::isfinite(serial) ? QVariant(durationText(serial, QString())) : QVariant(serial);
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465.0) // beyond 31.12.9999
        return serial;
    double days = std::floor(serial);
    qint64 msecs = std::llround((serial - days) * 86400000.0);
    // Rounding can reach a full day, as with 0.9999999999, and 86400000 is no valid time of day.
    // The carry moves it to midnight of the next day.
    if (msecs >= 86400000) {
        days += 1;
        msecs -= 86400000;
    }
    QDate base = base1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // With this base serial 1 is 1 January 1900 and 59 is 28 February. From 61, which is 1 March,
    // the earlier base makes up for the extra day.
    if (!base1904 && days < 61)
        base = QDate(1899, 12, 31);
    const QDate date = base.addDays(qint64(days));
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    switch (kind) {
    case DateKind::Time:
        // Serial 0.5 is plain 12:00, but 1.5 keeps its day and becomes a date with time, so
        // nothing is lost.
        if (days == 0)
            return time;
        return QDateTime(date, time);
    case DateKind::Date:
        // A date format can hide a time of day; it is kept by returning a QDateTime.
        if (msecs == 0)
            return date;
        return QDateTime(date, time);
    case DateKind::DateTime:
        return QDateTime(date, time);
    case DateKind::None:
    case DateKind::Duration:
        break;
    }
    return serial;
}

QString decodeXmlEscapes(QString text) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QStringLiteral("_x"), from);
        // An escape takes seven characters, so no later match could fit either.
        if (at < 0 || at + 7 > text.size())
            return text;
        bool ok = false;
        const uint code =
            (at + 6 < text.size() && text[at + 6] == u'_') ? text.mid(at + 2, 4).toUInt(&ok, 16) : 0;
        if (ok && text.mid(at + 2, 4).size() == 4) {
            text.replace(at, 7, QChar(char16_t(code)));
            // Continues after the decoded character so that it is not read again: "_x005F_x0041_"
            // becomes the literal text "_x0041_", not "A".
            from = at + 1;
        } else {
            from = at + 2;
        }
    }
}

// Called by take for the first cell beyond the limit; exactly m_max cells still pass.
void CellBudget::fail() const {
    throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" ist zu groß: sie hat mehr als %2 gefüllte Zellen.")
                    .arg(m_path)
                    .arg(QLocale(QLocale::German).toString(m_max)),
                QStringLiteral("cell limit %1").arg(m_max));
}

void CellBudget::failText() const {
    throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" ist zu groß: ihre Texte haben zusammen mehr als %2 "
                               "Zeichen.")
                    .arg(m_path)
                    .arg(QLocale(QLocale::German).toString(m_maxText)),
                QStringLiteral("text character limit %1").arg(m_maxText));
}

// Halves round away from zero, and the minus stands before the padding: -67 with width 5 gives
// "-00067". A number longer than the width keeps all its digits.
QString zeroPaddedText(double value, int width) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return {};
    const qint64 whole = std::llround(value);
    const QString digits = QString::number(whole < 0 ? -whole : whole).rightJustified(width, u'0');
    return whole < 0 ? u'-' + digits : digits;
}

bool isErrorValueText(QStringView text) {
    static const char16_t* const codes[] = {u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!",
                                            u"#NAME?", u"#NUM!",   u"#N/A",    u"#NV",
                                            u"#WERT!", u"#BEZUG!", u"#ZAHL!"};
    for (const char16_t* code : codes)
        if (text.compare(QStringView(code), Qt::CaseInsensitive) == 0)
            return true;
    // LibreOffice shows errors without a spreadsheet code as "Err:" and a number ("Err:502").
    if (text.size() > 4 && text.size() <= 8 && text.startsWith(u"Err:")) {
        for (QChar c : text.mid(4))
            if (!c.isDigit())
                return false;
        return true;
    }
    return false;
}

void failTextTooLong(const QString& path, const QString& where, qint64 limit) {
    throw Error(
        QStringLiteral("Die Arbeitsmappe \"%1\" wird nicht gelesen: %2 enthält einen Text mit mehr als "
                       "%3 Zeichen.")
            .arg(path, where, QLocale(QLocale::German).toString(limit)),
        QStringLiteral("text longer than %1 characters").arg(limit));
}

void failBadCellReference(const QString& path, const QString& sheet, const QString& reference) {
    throw Error(
        QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt: das Blatt \"%2\" nennt die ungültige Zelle "
                       "\"%3\".")
            .arg(path, sheet, reference.left(40)),
        QStringLiteral("cell reference outside the grid"));
}

} // namespace platform::sheet
