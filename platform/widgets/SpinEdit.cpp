#include "platform/widgets/SpinEdit.h"

#include <limits>

namespace platform {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace platform
