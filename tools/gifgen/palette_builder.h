#pragma once
// One colour table for a whole film: chosen from the colours of all its pictures, so that a
// colour looks the same in every frame.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "gifgen/gif_writer.h"

namespace gifgen {

// `size` distinct colours (2 or more) with `background` as entry 0 and the others ordered from
// dark to light: a median cut of the pictures' other colours, refined by a few rounds of
// k-means. Pixels nearer the background than any other entry will become background pixels.
std::vector<Rgb> BuildPalette(std::span<const std::vector<Rgb>> pictures, Rgb background, int size);

// Maps colours to the index of the nearest palette entry (the lowest index on a tie).
class PaletteMapper {
public:
    explicit PaletteMapper(std::vector<Rgb> palette);

    uint8_t IndexOf(Rgb colour);

private:
    std::vector<Rgb> palette_;
    std::unordered_map<uint32_t, uint8_t> known_;
};

}  // namespace gifgen
