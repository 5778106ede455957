#include "platform/data/DataSetRecordSource.h"

#include "platform/data/DataSet.h"
#include "platform/data/FieldConversion.h"

namespace platform::data {

DataSetRecordSource::DataSetRecordSource(DataSet& dataSet, const QVector<int>& fieldIndexes,
                                         const QLocale& locale)
    : m_dataSet(dataSet), m_indexes(fieldIndexes), m_locale(locale) {
    for (int index : fieldIndexes)
        m_types << dataSet.fieldDefs()[index].type;
}

bool DataSetRecordSource::next() {
    if (m_started)
        m_dataSet.next();
    else
        m_dataSet.first();
    m_started = true;
    return !m_dataSet.eof();
}

const Field& DataSetRecordSource::field(int c) const {
    return m_dataSet.fields(m_indexes[c]);
}

bool DataSetRecordSource::isNull(int c) {
    const QVariant v = field(c).value();
    return !v.isValid() || v.isNull();
}

QVariant DataSetRecordSource::value(int c) {
    return field(c).value();
}

QStringView DataSetRecordSource::text(int c) {
    const Field& f = field(c);
    m_scratch = valueToText(f.type(), f.value(), m_locale);
    return m_scratch;
}

} // namespace platform::data
