/*
 * Casts a dataset to Table here, where Table is complete.
 */
#include "platform/data/CheckedCast.h"

#include "platform/data/Table.h"

namespace platform::data {

Table& asTable(DataSet* dataSet) {
    return checkedCast<Table>(dataSet);
}

} // namespace platform::data
