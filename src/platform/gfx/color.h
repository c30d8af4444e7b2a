#pragma once
// The 32-bit colour value: red in the low byte, green in the next, blue in the third.
// A negative value names a system colour (its low byte is the number); clNone marks "no colour";
// 0x02000000 added to an RGB value is its palette-relative form.

#include <cstdint>

using TColor = int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0xFF0000;

inline constexpr TColor kSystemColorFlag = static_cast<TColor>(0x80000000u);
inline constexpr TColor kPaletteRelativeFlag = 0x02000000;

// System colour numbers (the low byte of a system colour value).
enum class SystemColor : uint8_t {
    Window = 5,
    WindowFrame = 6,
    WindowText = 8,
    Highlight = 13,
    HighlightText = 14,
    ButtonFace = 15,
    ButtonShadow = 16,
    ButtonText = 18,
    ButtonHighlight = 20,
};

constexpr TColor SystemColorValue(SystemColor number) {
    return kSystemColorFlag | static_cast<TColor>(number);
}

inline constexpr TColor clWindow = SystemColorValue(SystemColor::Window);
inline constexpr TColor clWindowFrame = SystemColorValue(SystemColor::WindowFrame);
inline constexpr TColor clWindowText = SystemColorValue(SystemColor::WindowText);
inline constexpr TColor clHighlight = SystemColorValue(SystemColor::Highlight);
inline constexpr TColor clHighlightText = SystemColorValue(SystemColor::HighlightText);
inline constexpr TColor clBtnFace = SystemColorValue(SystemColor::ButtonFace);
inline constexpr TColor clBtnShadow = SystemColorValue(SystemColor::ButtonShadow);
inline constexpr TColor clBtnText = SystemColorValue(SystemColor::ButtonText);
inline constexpr TColor clBtnHighlight = SystemColorValue(SystemColor::ButtonHighlight);

constexpr TColor RGB(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<TColor>(red | (green << 8) | (blue << 16));
}
constexpr uint8_t RedOf(TColor color) { return static_cast<uint8_t>(color & 0xFF); }
constexpr uint8_t GreenOf(TColor color) { return static_cast<uint8_t>((color >> 8) & 0xFF); }
constexpr uint8_t BlueOf(TColor color) { return static_cast<uint8_t>((color >> 16) & 0xFF); }

// The current RGB value of a system colour number (the fixed classic desktop scheme).
TColor GetSysColor(int number);

// True for the value of a system colour the scheme defines: the flag and one known number,
// nothing else.
bool IsDefinedSystemColor(TColor color);

// Resolves a colour to a plain RGB value: a system colour becomes its current value; the
// palette-relative flag and any other high bits are dropped.
TColor ColorToRGB(TColor color);

// The palette-relative form of a colour: its resolved RGB value with 0x02000000 set.
constexpr TColor PaletteRelative(TColor rgb) { return (rgb & 0xFFFFFF) | kPaletteRelativeFlag; }
