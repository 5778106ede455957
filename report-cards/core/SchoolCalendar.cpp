/*
 * Derives the school year, the half-year and the class levels from a date or a class name. The
 * level functions build on each other: nurziffern collects the digits, klassenstufeAusName checks
 * them and turns them into a number, and bestimmeneueklasse adds one.
 */
#include "report-cards/core/SchoolCalendar.h"

#include "platform/core/Error.h"

namespace tavikzeugnis {

QString bestimmeschuljahr(const QDate& today) {
    const int year = today.year();
    // July 2025 gives "2024 / 2025", August 2025 gives "2025 / 2026".
    const int first = today.month() >= 8 ? year : year - 1;
    return QStringLiteral("%1 / %2").arg(first).arg(first + 1);
}

bool isFirstHalfYear(const QDate& today) {
    const int month = today.month();
    // August still belongs to the second half-year here, although bestimmeschuljahr already names
    // the new school year.
    return month >= 9 || month == 1;
}

QString nurziffern(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

int klassenstufeAusName(const QString& klassenname) {
    const QString digits = nurziffern(klassenname);
    if (digits.isEmpty())
        throw platform::Error(
            QStringLiteral("Der Klassenname „%1“ enthält keine Ziffer. Bitte tragen Sie eine Klasse mit "
                           "Klassenstufe ein (zum Beispiel „3a“).")
                .arg(klassenname),
            QStringLiteral("class name without a digit"));
    bool ok = false;
    const int level = digits.toInt(&ok);
    // toInt fails beyond the int range; the lower limit also rejects "100000" and keeps the later
    // + 1 from overflowing.
    if (!ok || level > 99999)
        throw platform::Error(
            QStringLiteral("Die Klassenstufe im Klassennamen „%1“ ist keine gültige Zahl.").arg(klassenname),
            QStringLiteral("class level %1 out of range").arg(digits));
    return level;
}

QString bestimmeneueklasse(const QString& klassenname) {
    return QString::number(klassenstufeAusName(klassenname) + 1);
}

} // namespace tavikzeugnis
