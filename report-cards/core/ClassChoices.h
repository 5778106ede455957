#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace tavikzeugnis {

// The values a report dialog keeps per class, in its registry key beside its geometry (as the
// gender choices are): one value per field and class, named "<field> <class>" with the class's
// identity (classIdentity) percent-encoded so that no character of it acts as a separator of the
// settings store.
class ClassChoices {
public:
    ClassChoices(QString keyPath, QString classId);

    // Nothing when no value was kept for this field and class.
    std::optional<QString> load(const QString& field) const;
    void save(const QString& field, const QString& value);

    QString valueName(const QString& field) const;

private:
    QString m_keyPath;
    QString m_classId;
};

// The half-year `today` lies in, as part of a field name: "2026-2027 HJ1". A date kept for one
// half-year is not offered in the next, where the dialog starts from today again.
QString halfYearTag(const QDate& today);

} // namespace tavikzeugnis
