#pragma once
// Messages delivered straight to a control (a direct call, never through a queue): painting,
// background erasing and palette realisation, with the classic message numbers.

#include <cstdint>

#include "platform/gfx/device_context.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_ERASEBKGND = 0x0014;
inline constexpr unsigned WM_QUERYNEWPALETTE = 0x030F;
inline constexpr unsigned WM_PALETTECHANGED = 0x0311;

// A message with its two parameters and the handler's answer.
struct TMessage {
    unsigned Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// WM_PAINT: the context to paint on, with the control's top-left corner at (0, 0). It may be
// null (then nothing is painted) and a handler may put another context in for an inner pass.
struct TPaintMessage {
    HDC DC = nullptr;
    LRESULT Result = 0;
};

// WM_ERASEBKGND: the context whose clip area is to be filled with the background; Result is
// non-zero once it was erased.
struct TEraseBkgndMessage {
    HDC DC = nullptr;
    LRESULT Result = 0;
};
