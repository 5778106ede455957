#include "report-cards/core/tavikzeugnisproc.h"

#include <cmath>

namespace tavikzeugnis {

QString changefloattozeugnistext(double mark) {
    static const char* const texts[] = {"---",         "sehr gut",   "gut",       "befriedigend",
                                        "ausreichend", "mangelhaft", "ungenügend"};
    if (!std::isfinite(mark))
        return QString::fromUtf8(texts[0]);
    // Rounding half up without forming mark + 0.5, which is inexact in double precision for
    // marks just below a boundary (0.49999999999999994 + 0.5 == 1.0). The fraction m - floor(m)
    // of a finite double is always exact.
    const double whole = std::floor(mark);
    const double index = whole + (mark - whole >= 0.5 ? 1.0 : 0.0);
    if (index < 0.0 || index > 6.0)
        return QString::fromUtf8(texts[0]);
    return QString::fromUtf8(texts[int(index)]);
}

} // namespace tavikzeugnis
