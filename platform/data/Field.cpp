#include "platform/data/Field.h"

#include "platform/core/Error.h"
#include "platform/data/DataSet.h"
#include "platform/data/FieldConversion.h"

#include <limits>

namespace platform::data {

Field::Field(DataSet& owner, int index, FieldDef def)
    : m_owner(owner), m_index(index), m_def(std::move(def)) {}

bool Field::isNull() const {
    const QVariant& v = m_owner.bufferValue(m_index);
    return !v.isValid() || v.isNull();
}

QVariant Field::value() const {
    return m_owner.bufferValue(m_index);
}

void Field::setValue(const QVariant& value) {
    m_owner.checkEditable(*this);
    m_owner.setBufferValue(m_index, checkedLength(coerceValue(m_def.type, value, m_def.name)));
}

QVariant Field::checkedLength(QVariant value) const {
    // SQLite stores any length in a VARCHAR(n) column; the text is refused here as a server
    // refuses it, so a class file holds nothing a server class could not.
    if (m_def.size > 0 && isTextType(m_def.type) && value.typeId() == QMetaType::QString)
        checkTextLength(value.toString(), m_def.size, m_def.name);
    return value;
}

void Field::clear() {
    m_owner.setBufferValue(m_index, QVariant());
}

QString Field::asString() const {
    return valueToText(m_def.type, value());
}

void Field::setAsString(const QString& text) {
    m_owner.checkEditable(*this);
    m_owner.setBufferValue(m_index, checkedLength(textToValue(m_def.type, text, m_def.name)));
}

void Field::setAsString(const QString& text, const QLocale& locale) {
    m_owner.checkEditable(*this);
    m_owner.setBufferValue(m_index, checkedLength(textToValue(m_def.type, text, m_def.name, locale)));
}

double Field::asFloat() const {
    if (isNull()) {
        return 0;
    }
    const QVariant v = value();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong) {
        return v.toDouble();
    }
    // Text and other values go through the text form, so "12,5" in a text field reads as 12.5
    // and a text that is no number raises the conversion error.
    return textToValue(FieldType::Float, asString(), m_def.name).toDouble();
}

void Field::setAsFloat(double value) {
    setValue(value);
}

qint64 Field::asLargeInt() const {
    if (isNull()) {
        return 0;
    }
    const QVariant v = value();
    if (v.typeId() == QMetaType::LongLong) {
        return v.toLongLong();
    }
    return coerceValue(FieldType::LargeInt, v.typeId() == QMetaType::Bool ? v : QVariant(asString()),
                       m_def.name)
        .toLongLong();
}

int Field::asInteger() const {
    const qint64 v = asLargeInt();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        throw Error(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(v),
                    QStringLiteral("Feld '%1'").arg(m_def.name));
    }
    return int(v);
}

void Field::setAsInteger(int value) {
    setValue(qlonglong(value));
}

void Field::setAsLargeInt(qint64 value) {
    setValue(qlonglong(value));
}

bool Field::asBoolean() const {
    if (isNull()) {
        return false;
    }
    const QVariant v = value();
    if (v.typeId() == QMetaType::Bool) {
        return v.toBool();
    }
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
        return v.toDouble() != 0;
    }
    return textToValue(FieldType::Boolean, asString(), m_def.name).toBool();
}

void Field::setAsBoolean(bool value) {
    setValue(value);
}

QDateTime Field::asDateTime() const {
    if (isNull()) {
        return {};
    }
    const QVariant v = value();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime()); // the day a time-only value belongs to
    default:
        return textToValue(FieldType::DateTime, asString(), m_def.name).toDateTime();
    }
}

void Field::setAsDateTime(const QDateTime& value) {
    setValue(value);
}

} // namespace platform::data
