#include "platform/data/RecordSource.h"

#include "platform/data/DataSetRecordSource.h"
#include "platform/data/PostgresRecordSource.h"
#include "platform/data/SqliteHandle.h"
#include "platform/data/SqliteRecordSource.h"
#include "platform/data/Table.h"

namespace platform::data {

std::unique_ptr<RecordSource> openRecordSource(DataSet& dataSet, const QVector<int>& fieldIndexes,
                                               const QLocale& locale, RecordAccess access) {
    auto* table = dynamic_cast<Table*>(&dataSet);
    if (access == RecordAccess::Fastest && table && table->active()) {
        if (sqliteHandleOf(*table))
            return std::make_unique<SqliteRecordSource>(*table, fieldIndexes, locale);
        if (postgresCopySuits(*table, fieldIndexes))
            return std::make_unique<PostgresRecordSource>(*table, fieldIndexes, locale);
    }
    return std::make_unique<DataSetRecordSource>(dataSet, fieldIndexes, locale);
}

QVector<int> allFieldIndexes(const DataSet& dataSet) {
    QVector<int> indexes;
    for (int i = 0; i < dataSet.fieldDefs().size(); ++i)
        indexes << i;
    return indexes;
}

} // namespace platform::data
