#include "platform/spreadsheet/CellValue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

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
    const QString point = locale.decimalPoint();
    if (point != u"." && text.contains(u'.'))
        text.replace(u'.', point);
    const QString minus = locale.negativeSign();
    if (minus != u"-" && text.contains(u'-'))
        text.replace(u'-', minus);
    return text;
}

// The locale's short date with a four-digit year: German "dd.MM.yy" becomes "dd.MM.yyyy".
QString dateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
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
        return value.toString();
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
        return locale.toString(value.toDate(), dateFormat(locale));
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
