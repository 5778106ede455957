#pragma once

#include "platform/data/FieldType.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace platform::data {

class DataSet;

// One column of the current record of a dataset. A Field lives as long as its dataset is open;
// reading gives the value of whatever record is current, writing needs the dataset in edit or
// insert state. Text forms and conversion errors: see FieldConversion.h.
class Field {
public:
    Field(DataSet& owner, int index, FieldDef def);

    const QString& name() const { return m_def.name; }
    FieldType type() const { return m_def.type; }
    int size() const { return m_def.size; }
    bool required() const { return m_def.required; }
    const FieldDef& def() const { return m_def; }
    int index() const { return m_index; }
    DataSet& dataSet() const { return m_owner; }

    bool isNull() const;
    QVariant value() const;
    void setValue(const QVariant& value); // converted to the field's type, see coerceValue;
                                          // a text longer than size() is refused
    void clear();                         // sets null

    QString asString() const;
    void setAsString(const QString& text);                        // empty text sets null
    void setAsString(const QString& text, const QLocale& locale); // read by the forms of `locale`
    double asFloat() const;                                       // null gives 0
    void setAsFloat(double value);
    int asInteger() const; // null gives 0
    void setAsInteger(int value);
    qint64 asLargeInt() const;
    void setAsLargeInt(qint64 value);
    bool asBoolean() const; // null gives false
    void setAsBoolean(bool value);
    QDateTime asDateTime() const; // null gives an invalid QDateTime
    void setAsDateTime(const QDateTime& value);

private:
    // The value, or platform::Error when it is a text longer than the field's declared length.
    QVariant checkedLength(QVariant value) const;

    DataSet& m_owner;
    int m_index;
    FieldDef m_def;
};

} // namespace platform::data
