#include "help-viewer/core/HelpLayout.h"

namespace lxhilfe {

WindowPlacement clampToScreen(WindowPlacement stored, QSize designSize, QSize screenSize) {
    WindowPlacement p = stored;
    if (p.size.width() < 1)
        p.size.setWidth(designSize.width());
    if (p.size.height() < 1)
        p.size.setHeight(designSize.height());
    if (screenSize.width() < p.size.width())
        p.size.setWidth(screenSize.width());
    if (screenSize.height() < p.size.height())
        p.size.setHeight(screenSize.height());
    if (p.position.y() > screenSize.height())
        p.position.setY(10);
    if (p.position.x() > screenSize.width())
        p.position.setX(10);
    return p;
}

std::array<int, 4> buttonLefts(int windowWidth, const std::array<int, 4>& buttonWidths) {
    // The 60 is three gaps of 20; C++ division truncates like the layout rule asks.
    const int total = buttonWidths[0] + buttonWidths[1] + buttonWidths[2] + buttonWidths[3] + 60;
    std::array<int, 4> lefts{};
    lefts[0] = windowWidth / 2 - total / 2;
    for (int i = 1; i < 4; ++i)
        lefts[i] = lefts[i - 1] + buttonWidths[i - 1] + 20;
    return lefts;
}

} // namespace lxhilfe
