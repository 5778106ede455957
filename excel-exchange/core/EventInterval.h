#pragma once

#include <chrono>

namespace tavikexcelimex {

// Long work in the dialogs (reading a workbook, a transfer, an export) processes events at most
// this often: the window stays alive without paying an event round per cell.
inline constexpr std::chrono::milliseconds kEventInterval{40};

} // namespace tavikexcelimex
