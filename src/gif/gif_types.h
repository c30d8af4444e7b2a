#pragma once
// The small types of the GIF image model: colour tables, version, disposal and extension kinds,
// the damaged-data setting, and the colour-table helpers.

#include <array>
#include <cstdint>

#include "platform/gfx/color.h"

// A colour table, copied by value. Entries at and above EntryCount are meaningless (zero in a
// fresh record).
struct GifPalette {
    struct Entry {
        uint8_t Red = 0;
        uint8_t Green = 0;
        uint8_t Blue = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    int32_t EntryCount = 0;  // 0 when the table is absent
    std::array<Entry, 256> Entries{};

    friend bool operator==(const GifPalette&, const GifPalette&) = default;
};

enum GifVersion : uint8_t { GifVersionNone = 0, Gif87a = 1, Gif89a = 2 };

// A frame's Disposal keeps the 3-bit field of the file, so 4 to 7 occur too.
enum GifDisposal : uint8_t {
    DisposeNone = 0,
    DisposeKeep = 1,
    DisposeToBackground = 2,
    DisposeToPrevious = 3,
};

enum GifExtensionKind : uint8_t {
    ExtGraphicControl = 0,  // label 0xF9
    ExtPlainText = 1,       // label 0x01
    ExtApplication = 2,     // label 0xFF
    ExtComment = 3,         // label 0xFE
};

// Whether damaged image data is accepted and flagged (DataCorrupted) instead of failing. True
// for the whole run of the program; only tests switch it off.
bool LoadDamagedImages();
void SetLoadDamagedImages(bool value);

// Bits per pixel for a colour table of count entries: 2 -> 1, 4 -> 2, ... 256 -> 8. Any other
// count fails with "Wrong number of colors; must be a power of 2".
uint8_t DepthForColorCount(uint16_t count);

// The colour red + green * 256 + blue * 65536 of one entry.
constexpr TColor PaletteEntryColor(const GifPalette::Entry& entry) {
    return RGB(entry.Red, entry.Green, entry.Blue);
}

// Index of the first entry of the colour (a system colour is resolved first), or -1; clNone is
// never found.
int PaletteIndexOfColor(const GifPalette& palette, TColor color);
