#pragma once

#include <array>
#include <utility>

namespace dialogframes {

// Left edges of the bottom bar's buttons for a dialog of the given width.

// Two buttons 20 pixels apart, symmetric about the middle: (left button, right button).
std::pair<int, int> placeTwoButtons(int dialogWidth, int leftButtonWidth);

// OK, Cancel and Help: the group starts at half the width less half of (the three widths + 60),
// with 20 pixels between the buttons.
std::array<int, 3> placeThreeButtons(int dialogWidth, int okWidth, int cancelWidth, int helpWidth);

} // namespace dialogframes
