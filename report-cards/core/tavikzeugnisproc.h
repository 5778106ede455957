#pragma once

#include <QString>

namespace tavikzeugnis {

// The report wording of a mark of the six-step scale (it may be an average such as 2.4):
// "sehr gut" for 0.5 <= m < 1.5 up to "ungenügend" for 5.5 <= m < 6.5; a mark exactly halfway
// goes to the worse word. Everything outside the scale (0 for a missing mark, negative values,
// 6.5 and more, NaN) gives "---".
QString changefloattozeugnistext(double mark);

} // namespace tavikzeugnis
