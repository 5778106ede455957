/*
 * Computes window and button positions from plain sizes and rectangles, with no state.
 * clampToScreen repairs stored values against a screen size alone, placeOnScreen fits a window
 * with its frame into a usable area, and buttonLefts spaces the button row.
 */
#include "help-viewer/core/HelpLayout.h"

#include <algorithm>

namespace lxhilfe {

WindowPlacement clampToScreen(WindowPlacement stored, QSize designSize, QSize screenSize) {
    WindowPlacement p = stored;
    if (p.size.width() < 1)
        p.size.setWidth(designSize.width());
    if (p.size.height() < 1)
        p.size.setHeight(designSize.height());
    // Runs after the fallback to the design size, so that size is limited to the screen too.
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

QRect placeOnScreen(const WindowPlacement* stored, const QRect& ownerFrame, const QRect& available,
                    QSize useful, QSize frameExtra) {
    const QSize room(std::max(1, available.width() - frameExtra.width()),
                     std::max(1, available.height() - frameExtra.height()));
    QRect outer;
    if (stored && stored->size.width() > 0 && stored->size.height() > 0) {
        outer = QRect(stored->position, stored->size.boundedTo(room) + frameExtra);
    } else {
        const QRect around = ownerFrame.isEmpty() ? available : ownerFrame;
        outer = QRect(QPoint(), useful.boundedTo(room) + frameExtra);
        outer.moveCenter(around.center());
    }
    // Right and bottom come first so that left and top win if the window does not fit. For an area
    // of 1920 x 1040 at (0, 0), a stored 800 x 600 at (1800, 900) and a frame of (0, 30), outer
    // moves to (1120, 410).
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    // The frame's top left corner and the client size, as the window is moved and resized.
    return {outer.topLeft(), outer.size() - frameExtra};
}

std::array<int, 4> buttonLefts(int windowWidth, const std::array<int, 4>& buttonWidths) {
    // The 60 is three gaps of 20; C++ division truncates like the layout rule asks.
    const int total = buttonWidths[0] + buttonWidths[1] + buttonWidths[2] + buttonWidths[3] + 60;
    std::array<int, 4> lefts{};
    // Four widths of 49 give a total of 256; a window 777 wide puts the buttons at 388 - 128 =
    // 260, then 329, 398 and 467. A window narrower than the row gives a negative first edge.
    lefts[0] = windowWidth / 2 - total / 2;
    for (int i = 1; i < 4; ++i)
        lefts[i] = lefts[i - 1] + buttonWidths[i - 1] + 20;
    return lefts;
}

} // namespace lxhilfe
