#include "platform/wordprocessor/FieldFormat.h"

#include "platform/core/Error.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace platform::word {

QString valueText(const QVariant& value, const QLocale& locale) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(d, 'g', 15);
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
    default:
        return value.toString();
    }
}

std::optional<double> numberValue(const QVariant& value, const QLocale& locale) {
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    double d = locale.toDouble(text, &ok);
    if (ok && std::isfinite(d))
        return d;
    d = QLocale::c().toDouble(text, &ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

std::optional<QDateTime> dateValue(const QVariant& value, const QLocale& locale) {
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QDateTime:
        return value.toDateTime();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Dates and times are read separately: a QDate/QTime parse needs no time zone, so the
    // merge never consults the system's zone data for every field.
    const QString datePart = text.section(QRegularExpression(QStringLiteral("[ T]")), 0, 0);
    const QString timePart = text.mid(datePart.size() + 1).trimmed();
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        time = QTime::fromString(timePart, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(timePart, QStringLiteral("HH:mm"));
        if (!time.isValid())
            return std::nullopt;
    }
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(datePart, QLatin1String(format));
        if (date.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // Two-digit years mean this century, as users type them.
    const QDate shortYear = QDate::fromString(datePart, QStringLiteral("d.M.yy"));
    if (shortYear.isValid())
        return QDateTime(shortYear.year() < 2000 ? shortYear.addYears(100) : shortYear, time, Qt::UTC);
    const QDate localeDate = locale.toDate(text, QLocale::ShortFormat);
    if (localeDate.isValid())
        return QDateTime(localeDate, QTime(0, 0), Qt::UTC);
    return std::nullopt;
}

namespace {

int runLength(const QString& picture, int pos) {
    int n = 1;
    while (pos + n < picture.size() && picture.at(pos + n) == picture.at(pos))
        ++n;
    return n;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Names without the abbreviation dot that CLDR adds ("Dez." -> "Dez"), as word processors show them.
QString shortName(QString name) {
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

} // namespace

QString formatDatePicture(const QDateTime& value, const QString& picture, const QLocale& locale) {
    const QDate date = value.date();
    const QTime time = value.time();
    QString out;
    int i = 0;
    while (i < picture.size()) {
        const QChar c = picture.at(i);
        if (c == QLatin1Char('\'')) {
            const int end = picture.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? picture.size() : end;
            out += picture.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (picture.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            const bool pm = time.hour() >= 12;
            const bool lower = picture.at(i).isLower();
            QString mark = pm ? QStringLiteral("PM") : QStringLiteral("AM");
            out += lower ? mark.toLower() : mark;
            i += 5;
            continue;
        }
        const int n = runLength(picture, i);
        switch (c.unicode()) {
        case 'd':
        case 'D':
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += twoDigits(date.day());
            else if (n == 3)
                out += shortName(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
            else
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            break;
        case 'M':
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += twoDigits(date.month());
            else if (n == 3)
                out += shortName(locale.standaloneMonthName(date.month(), QLocale::ShortFormat));
            else
                out += locale.monthName(date.month(), QLocale::LongFormat);
            break;
        case 'y':
        case 'Y':
            if (n <= 2)
                out += twoDigits(date.year() % 100);
            else
                out += QString::number(date.year());
            break;
        case 'h': {
            const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
            out += n == 1 ? QString::number(h12) : twoDigits(h12);
            break;
        }
        case 'H':
            out += n == 1 ? QString::number(time.hour()) : twoDigits(time.hour());
            break;
        case 'm':
            out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            break;
        case 's':
        case 'S':
            out += n == 1 ? QString::number(time.second()) : twoDigits(time.second());
            break;
        default:
            out += QString(n, c);
            break;
        }
        i += n;
    }
    return out;
}

namespace {

// Splits a picture at ';' outside 'quotes'.
QStringList pictureSections(const QString& picture) {
    QStringList sections;
    QString current;
    bool quoted = false;
    for (const QChar c : picture) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

bool isDigitPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('x');
}

// Where the digit placeholders of a picture section stand: integer ones before the decimal
// separator, fraction ones after.
struct PicturePlaces {
    int intZeros = 0, intHashes = 0, fracCount = 0, fracZeros = 0;
    bool grouping = false, hasX = false;
    int firstPlaceholder = -1, lastPlaceholder = -1; // -1: the section has no placeholder
};

PicturePlaces placesOf(const QString& section, QChar decimal, QChar group) {
    PicturePlaces p;
    bool inFraction = false;
    bool quoted = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (isDigitPlaceholder(c)) {
            if (p.firstPlaceholder < 0)
                p.firstPlaceholder = i;
            p.lastPlaceholder = i;
            if (inFraction) {
                ++p.fracCount;
                if (c == QLatin1Char('0'))
                    p.fracZeros = p.fracCount;
            } else if (c == QLatin1Char('0')) {
                ++p.intZeros;
            } else if (c == QLatin1Char('#')) {
                ++p.intHashes;
            } else {
                p.hasX = true;
            }
        } else if (c == decimal && p.firstPlaceholder >= 0 && !inFraction) {
            inFraction = true;
        } else if (c == decimal && p.firstPlaceholder < 0 && i + 1 < section.size() &&
                   isDigitPlaceholder(section.at(i + 1))) {
            inFraction = true;
            p.firstPlaceholder = i;
        } else if (!group.isNull() && c == group && p.firstPlaceholder >= 0 && !inFraction) {
            p.grouping = true;
        }
    }
    return p;
}

// The magnitude rounded to `fracCount` places, in C form ("1234.50").
QString fixedDigits(double magnitude, int fracCount) {
    const double scale = std::pow(10.0, fracCount);
    // From 2^53 on a double holds whole numbers only, and scaling would change its digits:
    // such a value is written as the shortest text that reads back as the same double, in
    // full (no exponent), with the fraction places as zeros.
    constexpr double kExactIntegers = 9007199254740992.0; // 2^53
    if (magnitude >= kExactIntegers) {
        QString fixed = QString::number(magnitude, 'f', QLocale::FloatingPointShortest);
        if (fracCount > 0)
            fixed += QLatin1Char('.') + QString(fracCount, QLatin1Char('0'));
        return fixed;
    }
    // The places asked for pass what the double holds: its own decimal digits, rounded.
    if (magnitude * scale >= kExactIntegers)
        return QString::number(magnitude, 'f', fracCount);
    // std::round: half away from zero, without the error of adding 0.5 near 2^52.
    return QString::number(std::round(magnitude * scale) / scale, 'f', fracCount);
}

// The digits as the placeholders show them: leading zeros, 'x' cutting, grouping or padding,
// '#' fraction places dropping trailing zeros.
QString placedNumber(const QString& fixed, const PicturePlaces& p, QChar decimal, QChar group) {
    QString intDigits = fixed.section(QLatin1Char('.'), 0, 0);
    QString fracDigits = p.fracCount > 0 ? fixed.section(QLatin1Char('.'), 1, 1) : QString();
    // '#' places after the last '0' place drop trailing zeros.
    while (fracDigits.size() > p.fracZeros && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits == QLatin1String("0") && p.intZeros == 0)
        intDigits.clear();
    if (p.hasX) {
        const int keep = p.intZeros + p.intHashes + 1;
        if (intDigits.size() > keep)
            intDigits = intDigits.right(keep);
    }
    while (intDigits.size() < p.intZeros)
        intDigits.prepend(QLatin1Char('0'));
    if (p.grouping && !group.isNull()) {
        for (int pos = intDigits.size() - 3; pos > 0; pos -= 3)
            intDigits.insert(pos, group);
    } else {
        const int places = p.intZeros + p.intHashes + (p.hasX ? 1 : 0);
        const int padding = places - int(intDigits.size());
        if (padding > 0 && p.intHashes > 0)
            intDigits.prepend(QString(std::min(padding, p.intHashes), QLatin1Char(' ')));
    }
    QString number = intDigits;
    if (!fracDigits.isEmpty())
        number += decimal + fracDigits;
    return number;
}

// The section with the number in place of its placeholders, quoted texts as they stand and
// the sign where the section puts one (in front when it puts none).
QString filledSection(const QString& section, const PicturePlaces& p, const QString& number, bool negative) {
    QString out;
    bool numberDone = false, signDone = false;
    bool quoted = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (i >= p.firstPlaceholder && i <= p.lastPlaceholder) {
            if (!numberDone) {
                out += number;
                numberDone = true;
            }
            continue;
        }
        if (c == QLatin1Char('-')) {
            out += negative ? QLatin1Char('-') : QLatin1Char(' ');
            signDone = true;
        } else if (c == QLatin1Char('+')) {
            out += negative ? QLatin1Char('-') : QLatin1Char('+');
            signDone = true;
        } else {
            out += c;
        }
    }
    if (negative && !signDone)
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace

QString formatNumberPicture(double value, const QString& picture, const QLocale& locale) {
    const QStringList sections = pictureSections(picture);
    QString section = sections.at(0);
    bool signHandled = false;
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        value = -value;
        signHandled = true;
    }
    const QChar decimal = locale.decimalPoint().at(0);
    const QChar group = locale.groupSeparator().isEmpty() ? QChar() : locale.groupSeparator().at(0);
    const PicturePlaces places = placesOf(section, decimal, group);
    if (places.firstPlaceholder < 0)
        return section;
    // Infinity and NaN have no digits to show.
    if (!std::isfinite(value))
        return QStringLiteral("---");
    const bool negative = value < 0 && !signHandled;
    const QString number =
        placedNumber(fixedDigits(std::fabs(value), places.fracCount), places, decimal, group);
    return filledSection(section, places, number, negative);
}

QString applyTextFormat(const QString& text, const QString& format, const QLocale& locale) {
    const QString f = format.trimmed();
    if (f.compare(QLatin1String("Upper"), Qt::CaseInsensitive) == 0)
        return locale.toUpper(text);
    if (f.compare(QLatin1String("Lower"), Qt::CaseInsensitive) == 0)
        return locale.toLower(text);
    if (f.compare(QLatin1String("FirstCap"), Qt::CaseInsensitive) == 0) {
        QString out = text;
        for (int i = 0; i < out.size(); ++i) {
            if (out.at(i).isLetter()) {
                out.replace(i, 1, locale.toUpper(out.mid(i, 1)));
                break;
            }
        }
        return out;
    }
    if (f.compare(QLatin1String("Caps"), Qt::CaseInsensitive) == 0) {
        QString out = text;
        bool wordStart = true;
        for (int i = 0; i < out.size(); ++i) {
            const QChar c = out.at(i);
            if (c.isLetter()) {
                if (wordStart)
                    out.replace(i, 1, locale.toUpper(out.mid(i, 1)));
                wordStart = false;
            } else {
                wordStart = c.isSpace() || c == QLatin1Char('-');
            }
        }
        return out;
    }
    return text;
}

bool wildcardMatch(const QString& text, const QString& pattern) {
    // Iterative match with one backtrack point for the last '*'.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == text.at(t))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool isComparisonOperator(const QString& op) {
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral("<"),
                                    QStringLiteral("<="), QStringLiteral(">"),  QStringLiteral(">=")};
    return ops.contains(op);
}

bool compareOperands(const QString& left, const QString& op, const QString& right, const QLocale& locale) {
    if (!isComparisonOperator(op))
        throw Error(QStringLiteral("Unbekannter Vergleichsoperator „%1“ in einem WENN-Feld (IF).").arg(op),
                    QStringLiteral("IF operator %1").arg(op));
    if (op == QLatin1String("=") || op == QLatin1String("<>")) {
        const bool hasWildcards = right.contains(QLatin1Char('*')) || right.contains(QLatin1Char('?'));
        bool equal;
        if (hasWildcards) {
            equal = wildcardMatch(left, right);
        } else {
            const auto l = numberValue(left, locale), r = numberValue(right, locale);
            equal = (l && r) ? *l == *r : left == right;
        }
        return op == QLatin1String("=") ? equal : !equal;
    }
    int order;
    const auto l = numberValue(left, locale), r = numberValue(right, locale);
    if (l && r)
        order = *l < *r ? -1 : (*l > *r ? 1 : 0);
    else
        order = left.compare(right);
    if (op == QLatin1String("<"))
        return order < 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    if (op == QLatin1String(">"))
        return order > 0;
    return order >= 0;
}

} // namespace platform::word
