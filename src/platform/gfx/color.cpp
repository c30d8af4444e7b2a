/*
 * Maps system colour numbers to a fixed set of RGB values and resolves a TColor, either plain or
 * system, to plain RGB.
 */
#include "platform/gfx/color.h"

TColor GetSysColor(int number) {
    switch (static_cast<SystemColor>(number)) {
    case SystemColor::Window:
        return clWhite;
    case SystemColor::WindowFrame:
        return RGB(100, 100, 100);
    case SystemColor::WindowText:
        return clBlack;
    // Selected text: white on a blue dark enough for 5.6:1 (the desktop's usual (0, 120, 215)
    // falls just short of 4.5:1).
    case SystemColor::Highlight:
        return RGB(0, 102, 204);
    case SystemColor::HighlightText:
        return clWhite;
    case SystemColor::ButtonFace:
        return RGB(240, 240, 240);
    case SystemColor::ButtonShadow:
        return RGB(160, 160, 160);
    case SystemColor::ButtonText:
        return clBlack;
    case SystemColor::ButtonHighlight:
        return clWhite;
    }
    // Unknown numbers end up black, the same value as WindowText; IsDefinedSystemColor tells the
    // two cases apart.
    return clBlack;
}

bool IsDefinedSystemColor(TColor color) {
    // Everything above the low byte must match the flag exactly, so stray middle bits disqualify a
    // colour.
    if ((color & ~0xFF) != kSystemColorFlag) return false;
    switch (static_cast<SystemColor>(color & 0xFF)) {
    case SystemColor::Window:
    case SystemColor::WindowFrame:
    case SystemColor::WindowText:
    case SystemColor::Highlight:
    case SystemColor::HighlightText:
    case SystemColor::ButtonFace:
    case SystemColor::ButtonShadow:
    case SystemColor::ButtonText:
    case SystemColor::ButtonHighlight:
        return true;
    }
    return false;
}

TColor ColorToRGB(TColor color) {
    // Any negative value counts as a system colour, and its low byte is the number. Otherwise the
    // top byte is dropped: 0x02123456 gives 0x123456.
    if (color < 0) return GetSysColor(color & 0xFF);
    return color & 0xFFFFFF;
}
