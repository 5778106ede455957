#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

// The geometry rules of the help window, without any widget.
namespace lxhilfe {

// The stored place and size of the window (the values "Xpos", "Ypos", "Width", "Height").
struct WindowPlacement {
    QPoint position;
    QSize size;
};

// Fits a stored placement to the screen: a size larger than the screen is reduced to it, a
// position beyond the right or bottom edge becomes 10. Negative positions stay, so a window on
// a monitor left of or above the primary one keeps its place. A width or height below 1 (a
// damaged value) falls back to `designSize`.
WindowPlacement clampToScreen(WindowPlacement stored, QSize designSize, QSize screenSize);

// The size the window opens at when nothing is stored: large enough for a page of help text.
inline QSize usefulHelpSize() {
    return {800, 600};
}

// Where the window opens on a screen whose usable area is `available`. A stored placement keeps
// its size and place, moved and shrunk into `available`; without one the window takes
// `useful` (at most the usable area) centred on `ownerFrame` (the window that asked for help;
// an empty rectangle centres it on the screen). `frameExtra` is what the window manager's frame
// adds to the client size, so that the title bar stays on the screen as well.
QRect placeOnScreen(const WindowPlacement* stored, const QRect& ownerFrame, const QRect& available,
                    QSize useful, QSize frameExtra);

// The left edges of the four buttons (back, home, forward, close): one row with gaps of 20
// pixels, centred on a window `windowWidth` pixels wide.
std::array<int, 4> buttonLefts(int windowWidth, const std::array<int, 4>& buttonWidths);

} // namespace lxhilfe
