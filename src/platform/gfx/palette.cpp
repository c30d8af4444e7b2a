#include "platform/gfx/palette.h"

#include <algorithm>

namespace {
constexpr size_t kMaxPaletteEntries = 256;
}

HPALETTE CreatePalette(std::span<const PALETTEENTRY> entries) {
    if (entries.empty()) return nullptr;
    const auto kept = entries.first(std::min(entries.size(), kMaxPaletteEntries));
    return std::make_shared<const GdiPalette>(std::vector<PALETTEENTRY>(kept.begin(), kept.end()));
}

HPALETTE CreatePaletteFromPixels(std::span<const uint32_t> pixels) {
    std::vector<PALETTEENTRY> entries;
    entries.reserve(std::min(pixels.size(), kMaxPaletteEntries));
    for (uint32_t pixel : pixels.first(std::min(pixels.size(), kMaxPaletteEntries))) {
        entries.push_back({static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                           static_cast<uint8_t>(pixel), 0});
    }
    return CreatePalette(entries);
}

unsigned GetPaletteEntries(const HPALETTE& palette, unsigned start, unsigned count,
                           PALETTEENTRY* entries) {
    if (palette == nullptr) return 0;
    const auto all = palette->Entries();
    if (entries == nullptr) return static_cast<unsigned>(all.size());
    if (start >= all.size()) return 0;
    const size_t copied = std::min<size_t>(count, all.size() - start);
    std::copy_n(all.begin() + start, copied, entries);
    return static_cast<unsigned>(copied);
}

bool DeleteObject(HPALETTE& palette) {
    const bool had = palette != nullptr;
    palette.reset();
    return had;
}
