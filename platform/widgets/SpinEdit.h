#pragma once

#include "platform/widgets/WidgetsExport.h"

#include <QSpinBox>

namespace platform {

// An integer spin edit without bounds (the whole 32-bit range).
class TAVIK_WIDGETS_EXPORT SpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);
};

} // namespace platform
