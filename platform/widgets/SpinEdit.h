#pragma once

#include <QSpinBox>

namespace platform {

// An integer spin edit without bounds (the whole 32-bit range).
class SpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);
};

} // namespace platform
