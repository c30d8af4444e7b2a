#pragma once
// Block transfers with ternary raster operations.
//
// A raster operation combines, bit by bit, the pattern P (the destination context's brush), the
// source S and the destination D, all as pixel values of the destination's format. Its 8-bit
// index, bits 16 to 23 of the 32-bit code, is the result for P = 0xF0, S = 0xCC, D = 0xAA.
//
// Source pixels are first brought to the destination's format:
//  - colour to monochrome: 1 where the source colour equals the SOURCE context's background
//    colour, else 0;
//  - monochrome to colour: 0 becomes the DESTINATION context's text colour, 1 its background
//    colour;
//  - indexed (device-independent) sources are read through their colour table;
//  - onto an indexed destination colours go to the nearest table entry.
// Stretching samples the source pixel nearest to each destination pixel's centre, in every
// stretch mode. Negative sizes (mirroring) are refused. Only destination pixels whose source
// pixel lies inside the source surface are written. src may be null when the operation does
// not read the source.

#include <cstdint>

#include "platform/gfx/color.h"
#include "platform/gfx/device_context.h"

inline constexpr uint32_t SRCCOPY = 0x00CC0020;
inline constexpr uint32_t SRCPAINT = 0x00EE0086;
inline constexpr uint32_t SRCAND = 0x008800C6;
inline constexpr uint32_t SRCINVERT = 0x00660046;
inline constexpr uint32_t SRCERASE = 0x00440328;
inline constexpr uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr uint32_t NOTSRCERASE = 0x001100A6;
inline constexpr uint32_t MERGECOPY = 0x00C000CA;
inline constexpr uint32_t MERGEPAINT = 0x00BB0226;
inline constexpr uint32_t PATCOPY = 0x00F00021;
inline constexpr uint32_t PATPAINT = 0x00FB0A09;
inline constexpr uint32_t PATINVERT = 0x005A0049;
inline constexpr uint32_t DSTINVERT = 0x00550009;
inline constexpr uint32_t BLACKNESS = 0x00000042;
inline constexpr uint32_t WHITENESS = 0x00FF0062;

constexpr uint8_t Rop3Index(uint32_t rop) { return static_cast<uint8_t>(rop >> 16); }

// The raster operation with the given index applied bitwise to p, s and d.
constexpr uint32_t EvaluateRop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t result = 0;
    for (int term = 0; term < 8; ++term) {
        if ((index >> term & 1) == 0) continue;
        result |= ((term & 4) ? p : ~p) & ((term & 2) ? s : ~s) & ((term & 1) ? d : ~d);
    }
    return result;
}

// Whether the operation reads the source, the pattern or the destination at all.
constexpr bool RopUsesSource(uint8_t index) { return ((index >> 2 ^ index) & 0x33) != 0; }
constexpr bool RopUsesPattern(uint8_t index) { return ((index >> 4 ^ index) & 0x0F) != 0; }
constexpr bool RopUsesDestination(uint8_t index) { return ((index >> 1 ^ index) & 0x55) != 0; }

bool BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, uint32_t rop);
bool StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy,
                int sourceWidth, int sourceHeight, uint32_t rop);
// A transfer without a source (src may be null for such operations).
bool PatBlt(HDC dst, int x, int y, int width, int height, uint32_t rop);

// Copies (stretched) every source pixel whose colour differs from key; pixels of the key colour
// leave the destination as it was. The key is resolved to RGB first.
bool TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy,
                    int sourceWidth, int sourceHeight, TColor key);
