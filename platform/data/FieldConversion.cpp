#include "platform/data/FieldConversion.h"

#include "platform/core/Error.h"
#include "platform/core/PerThread.h"
#include "platform/core/Strings.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <limits>
#include <optional>

namespace platform::data {

namespace {

const QString kIsoDate = QStringLiteral("yyyy-MM-dd");
const QString kIsoTime = QStringLiteral("HH:mm:ss");
const QString kIsoTimeMs = QStringLiteral("HH:mm:ss.zzz");

[[noreturn]] void conversionError(const QString& pattern, const QString& text, const QString& fieldName) {
    throw Error(pattern.arg(text), QStringLiteral("Feld '%1'").arg(fieldName));
}

// The formats of one locale, worked out once: fields convert values by the hundred thousand.
struct LocaleForms {
    QLocale locale;
    QLocale numbers;
    QString date;
    QString time;
    QStringList dateInputs;
    QStringList timeInputs;
};

const LocaleForms& formsFor(const QLocale& locale) {
    struct LocaleFormsCache;
    auto& cached = perThread<std::optional<LocaleForms>, LocaleFormsCache>();
    if (cached && cached->locale == locale) {
        return *cached;
    }
    static const QRegularExpression years(QStringLiteral("y+"));
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    LocaleForms forms;
    forms.locale = locale;
    forms.numbers = locale;
    // A group separator in the input is refused: "12.5" under German settings must not become 125.
    forms.numbers.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    forms.date = locale.dateFormat(QLocale::ShortFormat);
    forms.date.replace(years, QStringLiteral("yyyy")); // never a two-digit year
    forms.time = locale.timeFormat(QLocale::LongFormat);
    forms.time.remove(zone);
    forms.time = forms.time.trimmed();
    QString relaxed = forms.date;
    relaxed.replace(QStringLiteral("dd"), QStringLiteral("d"))
        .replace(QStringLiteral("MM"), QStringLiteral("M"));
    forms.dateInputs = {forms.date, relaxed, QStringLiteral("yyyy-MM-dd")};
    forms.timeInputs = {forms.time, QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"),
                        QStringLiteral("HH:mm:ss.zzz")};
    cached = std::move(forms);
    return *cached;
}

const QLocale& numberLocale(const QLocale& locale) {
    return formsFor(locale).numbers;
}

bool isNumberVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool isIntegralVariant(const QVariant& v) {
    return isNumberVariant(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

QString formatDouble(double d, const QLocale& locale) {
    const QLocale l = numberLocale(locale);
    const double magnitude = std::fabs(d);
    // Fixed notation for the usual range, shortest digits that read back to the same number.
    if (d == 0 || (magnitude >= 1e-9 && magnitude < 1e18)) {
        return l.toString(d, 'f', QLocale::FloatingPointShortest);
    }
    return l.toString(d, 'g', QLocale::FloatingPointShortest);
}

// The range an integer type takes.
void integerRange(FieldType type, qint64& low, qint64& high) {
    switch (type) {
    case FieldType::SmallInt:
        low = -32768;
        high = 32767;
        break;
    case FieldType::Word:
        low = 0;
        high = 65535;
        break;
    case FieldType::LargeInt:
        low = std::numeric_limits<qint64>::min();
        high = std::numeric_limits<qint64>::max();
        break;
    default:
        low = std::numeric_limits<qint32>::min();
        high = std::numeric_limits<qint32>::max();
        break;
    }
}

QVariant checkedInteger(FieldType type, qint64 value, const QString& fieldName) {
    qint64 low = 0;
    qint64 high = 0;
    integerRange(type, low, high);
    if (value < low || value > high) {
        throw Error(
            QStringLiteral("%1 ist kein gültiger Wert für das Feld '%2'. Der erlaubte Bereich ist %3 bis %4")
                .arg(value)
                .arg(fieldName)
                .arg(low)
                .arg(high),
            QStringLiteral("Feld '%1'").arg(fieldName));
    }
    return QVariant(qlonglong(value));
}

QVariant integerFromDouble(FieldType type, double d, const QString& text, const QString& fieldName) {
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) {
        conversionError(QStringLiteral("'%1' ist kein gültiger Integerwert"), text, fieldName);
    }
    return checkedInteger(type, qRound64(d), fieldName);
}

QDate parseDate(const QString& text, const QLocale& locale) {
    for (const QString& format : formsFor(locale).dateInputs) {
        const QDate date = locale.toDate(text, format);
        if (date.isValid()) {
            return date;
        }
    }
    return {};
}

QTime parseTime(const QString& text, const QLocale& locale) {
    for (const QString& format : formsFor(locale).timeInputs) {
        const QTime time = locale.toTime(text, format);
        if (time.isValid()) {
            return time;
        }
    }
    return {};
}

QDateTime parseDateTime(const QString& text, const QLocale& locale) {
    const qsizetype blank = text.indexOf(' ');
    if (blank < 0) {
        const QDate date = parseDate(text, locale);
        if (date.isValid()) {
            return date.startOfDay();
        }
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    }
    const QDate date = parseDate(text.left(blank), locale);
    const QTime time = parseTime(text.mid(blank + 1).trimmed(), locale);
    if (date.isValid() && time.isValid()) {
        return QDateTime(date, time);
    }
    return {};
}

// Reads what a database holds in a date column: ISO text as SQLite's own functions write it.
// Parsed by hand; a table read forward converts every date of every record.
int digits(const QString& s, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = s[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QDate storedDate(const QString& s) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') {
        return {};
    }
    const int y = digits(s, 0, 4);
    const int m = digits(s, 5, 2);
    const int d = digits(s, 8, 2);
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

QTime storedTime(const QString& s) {
    if (s.size() < 5 || s[2] != ':') {
        return {};
    }
    const int h = digits(s, 0, 2);
    const int m = digits(s, 3, 2);
    int sec = 0;
    int ms = 0;
    if (s.size() >= 8) {
        if (s[5] != ':') {
            return {};
        }
        sec = digits(s, 6, 2);
        if (s.size() > 8) {
            if (s[8] != '.' || s.size() < 10) {
                return {};
            }
            const int count = int(std::min<qsizetype>(3, s.size() - 9));
            ms = digits(s, 9, count);
            for (int i = count; i < 3 && ms >= 0; ++i) {
                ms *= 10;
            }
        }
    } else if (s.size() != 5) {
        return {};
    }
    if (h < 0 || m < 0 || sec < 0 || ms < 0 || !QTime::isValid(h, m, sec, ms)) {
        return {};
    }
    return QTime(h, m, sec, ms);
}

QDateTime storedDateTime(const QString& s) {
    if (s.size() == 10) {
        const QDate d = storedDate(s);
        return d.isValid() ? d.startOfDay() : QDateTime();
    }
    const QDate d = storedDate(s);
    if (!d.isValid() || s.size() < 16 || (s[10] != ' ' && s[10] != 'T')) {
        return {};
    }
    QString rest = s.mid(11);
    if (rest.endsWith('Z')) {
        rest.chop(1);
    }
    const QTime t = storedTime(rest);
    return t.isValid() ? QDateTime(d, t) : QDateTime();
}

std::optional<bool> parseBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(trueText(), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1")) {
        return true;
    }
    if (t.compare(falseText(), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

} // namespace

QString trueText() {
    return QStringLiteral("Wahr");
}
QString falseText() {
    return QStringLiteral("Falsch");
}

QString dateTextFormat(const QLocale& locale) {
    return formsFor(locale).date;
}

QString timeTextFormat(const QLocale& locale) {
    return formsFor(locale).time;
}

QString valueToText(FieldType type, const QVariant& value, const QLocale& locale) {
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? trueText() : falseText();
    case QMetaType::Double:
    case QMetaType::Float:
        return formatDouble(value.toDouble(), locale);
    case QMetaType::QDate:
        return locale.toString(value.toDate(), dateTextFormat(locale));
    case QMetaType::QTime:
        return locale.toString(value.toTime(), timeTextFormat(locale));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (type == FieldType::Date) {
            return locale.toString(dt.date(), dateTextFormat(locale));
        }
        return locale.toString(dt, dateTextFormat(locale) + ' ' + timeTextFormat(locale));
    }
    case QMetaType::QByteArray:
        return isBinaryType(type) ? QString::fromLatin1(value.toByteArray())
                                  : QString::fromUtf8(value.toByteArray());
    default:
        if (isIntegralVariant(value)) {
            return QString::number(value.toLongLong());
        }
        return value.toString();
    }
}

QVariant textToValue(FieldType type, const QString& text, const QString& fieldName, const QLocale& locale) {
    if (text.isEmpty()) {
        return {};
    }
    if (isTextType(type)) {
        return text;
    }
    if (isBinaryType(type)) {
        return text.toLatin1();
    }
    const QString t = text.trimmed();
    if (isIntegerType(type)) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok) {
            conversionError(QStringLiteral("'%1' ist kein gültiger Integerwert"), text, fieldName);
        }
        return checkedInteger(type, v, fieldName);
    }
    if (isFloatType(type)) {
        bool ok = false;
        const double v = numberLocale(locale).toDouble(t, &ok);
        if (!ok || !std::isfinite(v)) {
            conversionError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert"), text, fieldName);
        }
        return v;
    }
    switch (type) {
    case FieldType::Boolean: {
        const auto b = parseBoolean(t);
        if (!b) {
            conversionError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert"), text, fieldName);
        }
        return *b;
    }
    case FieldType::Date: {
        const QDate d = parseDate(t, locale);
        if (!d.isValid()) {
            conversionError(QStringLiteral("'%1' ist kein gültiges Datum"), text, fieldName);
        }
        return d;
    }
    case FieldType::Time: {
        const QTime tm = parseTime(t, locale);
        if (!tm.isValid()) {
            conversionError(QStringLiteral("'%1' ist keine gültige Zeit"), text, fieldName);
        }
        return tm;
    }
    case FieldType::DateTime:
    case FieldType::TimeStamp: {
        const QDateTime dt = parseDateTime(t, locale);
        if (!dt.isValid()) {
            conversionError(QStringLiteral("'%1' ist kein gültiges Datum und Zeit"), text, fieldName);
        }
        return dt;
    }
    default:
        return text;
    }
}

namespace {

// coerceValue for the integer types: flags as 1/0, numbers checked against the type's range.
QVariant coercedInteger(FieldType type, const QVariant& value, const QString& fieldName,
                        const QLocale& locale) {
    if (value.typeId() == QMetaType::Bool)
        return qlonglong(value.toBool() ? 1 : 0);
    if (isIntegralVariant(value)) {
        if (value.typeId() == QMetaType::ULongLong &&
            value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            conversionError(QStringLiteral("'%1' ist kein gültiger Integerwert"), value.toString(),
                            fieldName);
        }
        return checkedInteger(type, value.toLongLong(), fieldName);
    }
    if (isNumberVariant(value))
        return integerFromDouble(type, value.toDouble(), valueToText(FieldType::Float, value, locale),
                                 fieldName);
    conversionError(QStringLiteral("'%1' ist kein gültiger Integerwert"), valueToText(type, value, locale),
                    fieldName);
}

// coerceValue for the floating-point types: flags as 1/0, finite numbers as they are.
QVariant coercedFloat(FieldType type, const QVariant& value, const QString& fieldName,
                      const QLocale& locale) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumberVariant(value) && std::isfinite(value.toDouble()))
        return value.toDouble();
    conversionError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert"), valueToText(type, value, locale),
                    fieldName);
}

// coerceValue for flags, dates and times: the value of the type, a number as a flag, a
// date-time's part, a date as the start of its day.
QVariant coercedOther(FieldType type, const QVariant& value, const QString& fieldName,
                      const QLocale& locale) {
    switch (type) {
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::Bool) {
            return value;
        }
        if (isNumberVariant(value)) {
            return value.toDouble() != 0;
        }
        conversionError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert"),
                        valueToText(type, value, locale), fieldName);
    case FieldType::Date:
        if (value.typeId() == QMetaType::QDate) {
            return value;
        }
        if (value.typeId() == QMetaType::QDateTime) {
            return value.toDateTime().date();
        }
        conversionError(QStringLiteral("'%1' ist kein gültiges Datum"), valueToText(type, value, locale),
                        fieldName);
    case FieldType::Time:
        if (value.typeId() == QMetaType::QTime) {
            return value;
        }
        if (value.typeId() == QMetaType::QDateTime) {
            return value.toDateTime().time();
        }
        conversionError(QStringLiteral("'%1' ist keine gültige Zeit"), valueToText(type, value, locale),
                        fieldName);
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        if (value.typeId() == QMetaType::QDateTime) {
            return value;
        }
        if (value.typeId() == QMetaType::QDate) {
            return value.toDate().startOfDay();
        }
        conversionError(QStringLiteral("'%1' ist kein gültiges Datum und Zeit"),
                        valueToText(type, value, locale), fieldName);
    default:
        return value;
    }
}

} // namespace

QVariant coerceValue(FieldType type, const QVariant& value, const QString& fieldName, const QLocale& locale) {
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return textToValue(type, value.toString(), fieldName, locale);
    if (isTextType(type))
        return valueToText(type, value, locale);
    if (isIntegerType(type))
        return coercedInteger(type, value, fieldName, locale);
    if (isFloatType(type))
        return coercedFloat(type, value, fieldName, locale);
    if (isBinaryType(type))
        return value.typeId() == QMetaType::QByteArray
                   ? value
                   : QVariant(valueToText(type, value, locale).toLatin1());
    return coercedOther(type, value, fieldName, locale);
}

QVariant fromStorage(FieldType type, const QVariant& raw) {
    if (!raw.isValid() || raw.isNull()) {
        return {};
    }
    const bool isText = raw.typeId() == QMetaType::QString;
    if (isTextType(type)) {
        if (raw.typeId() == QMetaType::QByteArray) {
            return QString::fromUtf8(raw.toByteArray());
        }
        return isText ? raw : QVariant(raw.toString());
    }
    if (isIntegerType(type)) {
        if (isIntegralVariant(raw)) {
            return qlonglong(raw.toLongLong());
        }
        bool ok = false;
        const double d = raw.toDouble(&ok);
        if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
            return qlonglong(d);
        }
        return raw;
    }
    if (isFloatType(type)) {
        bool ok = false;
        const double d = raw.toDouble(&ok); // numeric text in C form converts too
        return ok ? QVariant(d) : raw;
    }
    if (isBinaryType(type)) {
        return isText ? QVariant(raw.toString().toUtf8()) : raw;
    }
    switch (type) {
    case FieldType::Boolean:
        if (isNumberVariant(raw)) {
            return raw.toDouble() != 0;
        }
        if (isText) {
            const QString t = raw.toString().trimmed();
            if (t == QLatin1String("-1")) {
                return true;
            }
            if (const auto b = parseBoolean(t)) {
                return *b;
            }
        }
        return raw;
    case FieldType::Date:
        if (isText) {
            const QDate d = storedDate(raw.toString());
            return d.isValid() ? QVariant(d) : raw;
        }
        return raw;
    case FieldType::Time:
        if (isText) {
            const QTime t = storedTime(raw.toString());
            return t.isValid() ? QVariant(t) : raw;
        }
        return raw;
    case FieldType::DateTime:
    case FieldType::TimeStamp:
        if (isText) {
            const QDateTime dt = storedDateTime(raw.toString());
            return dt.isValid() ? QVariant(dt) : raw;
        }
        return raw;
    default:
        return raw;
    }
}

QVariant toStorage(FieldType type, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return qlonglong(value.toBool() ? 1 : 0);
    case QMetaType::QDate:
        return value.toDate().toString(kIsoDate);
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.toString(t.msec() ? kIsoTimeMs : kIsoTime);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (type == FieldType::Date) {
            return dt.date().toString(kIsoDate);
        }
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    default:
        return value;
    }
}

qsizetype textLength(const QString& text) {
    qsizetype n = text.size();
    for (QChar c : text)
        n -= c.isLowSurrogate() ? 1 : 0;
    return n;
}

bool fitsTextLength(const QString& text, int size) {
    // A text of at most `size` UTF-16 units has at most `size` code points.
    return size <= 0 || text.size() <= size || textLength(text) <= size;
}

QString tooLongRefusal(int size) {
    return QStringLiteral("ist zu lang: Das Feld nimmt höchstens %1 Zeichen auf").arg(size);
}

void checkTextLength(const QString& text, int size, const QString& fieldName) {
    if (fitsTextLength(text, size))
        return;
    throw Error(
        QStringLiteral("„%1“ ist zu lang: Das Feld „%2“ nimmt höchstens %3 Zeichen auf.")
            .arg(shownValue(text), fieldName)
            .arg(size),
        QStringLiteral("Feld '%1': %2 Zeichen, höchstens %3").arg(fieldName).arg(textLength(text)).arg(size));
}

} // namespace platform::data
