#pragma once
// Where the "UNDO" and "REDO" buttons lie in the main window's client area, in logical pixels:
// x 117..192 and 207..282, y 204..267.

#include "e2e/program_driver.h"

namespace e2e::layout {

inline constexpr int kUndoLeft = 117, kUndoRight = 192, kButtonTop = 204, kButtonBottom = 267;
inline constexpr int kRedoLeft = 207;
inline constexpr Point kUndoCentre{155, 236};
inline constexpr Point kRedoCentre{245, 236};

}  // namespace e2e::layout
