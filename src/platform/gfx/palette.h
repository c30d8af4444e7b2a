#pragma once
// Logical palettes. The display here shows 32-bit colour, so a palette changes no pixel; it is
// kept because bitmaps made from colour tables report one and drawing code selects them.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/color.h"

struct PALETTEENTRY {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

class GdiPalette {
public:
    explicit GdiPalette(std::vector<PALETTEENTRY> entries) : entries_(std::move(entries)) {}
    std::span<const PALETTEENTRY> Entries() const { return entries_; }

private:
    std::vector<PALETTEENTRY> entries_;
};

using HPALETTE = std::shared_ptr<const GdiPalette>;

// A palette of the given entries (at most 256 are kept; none gives a null palette).
HPALETTE CreatePalette(std::span<const PALETTEENTRY> entries);
// A palette from display pixel values (0x00RRGGBB), as a bitmap's colour table holds them.
HPALETTE CreatePaletteFromPixels(std::span<const uint32_t> pixels);

// Copies up to count entries from start into entries and returns how many were copied; with a
// null entries pointer returns the palette's entry count. A null palette has no entries.
unsigned GetPaletteEntries(const HPALETTE& palette, unsigned start, unsigned count,
                           PALETTEENTRY* entries);

bool DeleteObject(HPALETTE& palette);
