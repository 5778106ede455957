#pragma once

#include "platform/data/DataExport.h"

#include <QObject>

namespace platform::data {

// The signals a dataset gives the views that show it. Nothing is emitted while the dataset's
// controls are disabled; enabling them again emits changed() once.
class TAVIK_DATA_EXPORT DataSetNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Records, fields or the open state changed: a view reloads.
    void changed();
    // Another record became the current one.
    void currentChanged();
};

} // namespace platform::data
