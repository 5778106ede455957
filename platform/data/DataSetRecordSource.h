#pragma once

#include "platform/data/RecordSource.h"

#include <QString>

namespace platform::data {

class Field;

// Reads the records through the dataset's cursor and fields: for datasets that are no table of
// a database and for binary fields on a server.
class DataSetRecordSource : public RecordSource {
public:
    DataSetRecordSource(DataSet& dataSet, const QVector<int>& fieldIndexes,
                        const QLocale& locale = QLocale());

    bool walksDataSet() const override { return true; }
    bool next() override;
    bool isNull(int c) override;
    QVariant value(int c) override;
    QStringView text(int c) override;

private:
    const Field& field(int c) const;

    DataSet& m_dataSet;
    QVector<int> m_indexes;
    QLocale m_locale;
    bool m_started = false;
    QString m_scratch;
};

} // namespace platform::data
