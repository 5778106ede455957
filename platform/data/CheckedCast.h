#pragma once

#include "platform/core/Error.h"
#include "platform/data/DataSet.h"

#include <QString>

namespace platform::data {

class Table;

// The checked cast of the add-on contract: the dataset as a T, or platform::InvalidCastError
// ("Ungültige Typumwandlung") when it is none (or null).
template <class T> T& checkedCast(DataSet* dataSet) {
    if (auto* cast = dynamic_cast<T*>(dataSet)) {
        return *cast;
    }
    throw InvalidCastError(QStringLiteral("Ungültige Typumwandlung"),
                           dataSet ? QStringLiteral("Die Datenmenge hat nicht die verlangte Art")
                                   : QStringLiteral("Keine Datenmenge"));
}

Table& asTable(DataSet* dataSet);

} // namespace platform::data
