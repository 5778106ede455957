#include "dialog-frames/ButtonPlacement.h"

namespace dialogframes {

std::pair<int, int> placeTwoButtons(int dialogWidth, int leftButtonWidth) {
    const int half = dialogWidth / 2;
    return {half - leftButtonWidth - 10, half + 10};
}

std::array<int, 3> placeThreeButtons(int dialogWidth, int okWidth, int cancelWidth, int helpWidth) {
    const int half = dialogWidth / 2;
    const int total = okWidth + cancelWidth + helpWidth + 60;
    const int ok = half - total / 2;
    const int cancel = ok + okWidth + 20;
    const int help = cancel + cancelWidth + 20;
    return {ok, cancel, help};
}

} // namespace dialogframes
