#include "report-cards/core/ClassChoices.h"

#include "platform/registry/Registry.h"
#include "report-cards/core/SchoolCalendar.h"

#include <QUrl>

namespace tavikzeugnis {

ClassChoices::ClassChoices(QString keyPath, QString classId)
    : m_keyPath(std::move(keyPath)), m_classId(std::move(classId)) {}

QString ClassChoices::valueName(const QString& field) const {
    return QStringLiteral("%1 %2").arg(field, QString::fromLatin1(QUrl::toPercentEncoding(m_classId)));
}

std::optional<QString> ClassChoices::load(const QString& field) const {
    const auto key = platform::RegistryKey::open(m_keyPath, false);
    if (!key || !key->valueExists(valueName(field)))
        return std::nullopt;
    return key->readString(valueName(field));
}

void ClassChoices::save(const QString& field, const QString& value) {
    auto key = platform::RegistryKey::open(m_keyPath, true);
    key->writeString(valueName(field), value);
}

QString halfYearTag(const QDate& today) {
    // "2026 / 2027" without blanks and slash, which the settings store would read as a group.
    QString year = bestimmeschuljahr(today);
    year.replace(QStringLiteral(" / "), QStringLiteral("-"));
    return QStringLiteral("%1 HJ%2").arg(year, isFirstHalfYear(today) ? u'1' : u'2');
}

} // namespace tavikzeugnis
