#include "platform/spreadsheet/CellValue.h"

#include "platform/core/PerThread.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace platform::sheet {

namespace {

// A plain number: optional sign, digits with at most one decimal separator `point`, optional
// exponent. No group separators, no blanks, no currency, no percent sign.
bool isPlainNumber(const QString& text, QChar point) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    qsizetype intDigits = 0;
    qsizetype fracDigits = 0;
    const qsizetype intStart = i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        ++intDigits;
    }
    if (i < n && text[i] == point) {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0)
        return false;
    // "01067" or "0511" keep their zeros: a leading zero followed by another integer digit.
    if (intDigits > 1 && text[intStart] == u'0')
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

QString numberText(double value, const QLocale& locale) {
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("#ZAHL!");
    // At most 15 significant digits, as spreadsheet programs show a General cell; whole numbers
    // without a decimal part; never group separators. Formatted in C form and then given the
    // locale's signs, which is much cheaper per cell than a localised conversion.
    QString text = (value == std::floor(value) && std::fabs(value) < 1e15) ? QString::number(qint64(value))
                                                                           : QString::number(value, 'g', 15);
    // The locale is asked only when the text has a sign to give (most numbers are whole and positive).
    if (text.contains(u'.')) {
        const QString point = locale.decimalPoint();
        if (point != u".")
            text.replace(u'.', point);
    }
    if (text.contains(u'-')) {
        const QString minus = locale.negativeSign();
        if (minus != u"-")
            text.replace(u'-', minus);
    }
    return text;
}

// The locale's short date with a four-digit year: German "dd.MM.yy" becomes "dd.MM.yyyy".
QString dateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// The short date format of the locale taken apart once, so that the dates of a large table are
// written without QLocale's general formatter. Only formats of day, month and four-digit year
// numbers between plain separators ("dd.MM.yyyy", "d/M/yyyy") with the digits 0-9 are taken;
// for every other format `simple` is false and QLocale formats the date.
struct DateLayout {
    enum class Part : char { Day, Day2, Month, Month2, Year4, Literal };
    struct Piece {
        Part part;
        QChar literal;
    };
    bool simple = false;
    std::vector<Piece> pieces;
    QString format;

    explicit DateLayout(const QLocale& locale) : format(dateFormat(locale)) {
        if (locale.zeroDigit() != u"0")
            return;
        for (qsizetype i = 0; i < format.size();) {
            const QChar c = format[i];
            qsizetype run = 1;
            while (i + run < format.size() && format[i + run] == c)
                ++run;
            if (c == u'd' && run <= 2)
                pieces.push_back({run == 1 ? Part::Day : Part::Day2, {}});
            else if (c == u'M' && run <= 2)
                pieces.push_back({run == 1 ? Part::Month : Part::Month2, {}});
            else if (c == u'y' && run == 4)
                pieces.push_back({Part::Year4, {}});
            else if (c.isLetterOrNumber() || c == u'\'' || c.unicode() >= 128)
                return;
            else
                for (qsizetype k = 0; k < run; ++k)
                    pieces.push_back({Part::Literal, c});
            i += run;
        }
        // Day and month take at most two digits, the year four: the text must fit its buffer.
        qsizetype longest = 0;
        for (const Piece& piece : pieces)
            longest += piece.part == Part::Year4 ? 4 : piece.part == Part::Literal ? 1 : 2;
        simple = longest <= kMaxText;
    }

    static constexpr qsizetype kMaxText = 32;

    // Years of four digits only: others are signed or padded by rules left to QLocale.
    static bool handles(int year) { return year >= 1000 && year <= 9999; }

    QString text(int year, int month, int day) const {
        char16_t out[kMaxText];
        qsizetype n = 0;
        const auto number = [&](int value, int width) {
            char16_t digits[4];
            int count = 0;
            do {
                digits[count++] = char16_t(u'0' + value % 10);
                value /= 10;
            } while (value > 0 && count < 4);
            for (int k = count; k < width; ++k)
                out[n++] = u'0';
            while (count > 0)
                out[n++] = digits[--count];
        };
        for (const Piece& piece : pieces) {
            switch (piece.part) {
            case Part::Day:
                number(day, 1);
                break;
            case Part::Day2:
                number(day, 2);
                break;
            case Part::Month:
                number(month, 1);
                break;
            case Part::Month2:
                number(month, 2);
                break;
            case Part::Year4:
                number(year, 4);
                break;
            case Part::Literal:
                out[n++] = piece.literal.unicode();
                break;
            }
        }
        return QString(reinterpret_cast<const QChar*>(out), n);
    }
};

QString dateText(const QDate& date, const QLocale& locale) {
    // One layout per thread, made again when another locale asks.
    struct DateLayoutCache;
    auto& cached = perThread<std::optional<std::pair<QLocale, DateLayout>>, DateLayoutCache>();
    if (!cached || !(cached->first == locale))
        cached.emplace(locale, DateLayout(locale));
    const DateLayout& layout = cached->second;
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day); // one conversion of the day number, not three
    return layout.simple && date.isValid() && DateLayout::handles(year)
               ? layout.text(year, month, day)
               : locale.toString(date, layout.format);
}

} // namespace

QVariant parseTypedText(const QString& text, const QLocale& locale) {
    if (text.isEmpty())
        return {};
    const QChar localPoint = locale.decimalPoint().size() == 1 ? locale.decimalPoint().at(0) : QChar(u'.');
    for (QChar point : {localPoint, QChar(u'.')}) {
        if (!isPlainNumber(text, point))
            continue;
        QString c = text;
        if (point != u'.')
            c.replace(point, u'.');
        bool ok = false;
        const double value = c.toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
    }
    return text;
}

QString cellText(const QVariant& value, const QLocale& locale) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
        return *static_cast<const QString*>(value.constData());
    case QMetaType::Bool: {
        const bool german = locale.language() == QLocale::German;
        if (value.toBool())
            return german ? QStringLiteral("WAHR") : QStringLiteral("TRUE");
        return german ? QStringLiteral("FALSCH") : QStringLiteral("FALSE");
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble(), locale);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QDate:
        return dateText(value.toDate(), locale);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        QString text = cellText(dt.date(), locale);
        const QTime t = dt.time();
        if (t != QTime(0, 0))
            text += u' ' + cellText(t, locale);
        return text;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.toString(t.second() != 0 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    }
    default:
        return value.toString();
    }
}

} // namespace platform::sheet
