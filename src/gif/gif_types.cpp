#include "gif/gif_types.h"

#include <atomic>
#include <bit>

#include "gif/gif_messages.h"
#include "platform/base/exceptions.h"

namespace {
std::atomic<bool> loadDamagedImages{true};
}  // namespace

bool LoadDamagedImages() { return loadDamagedImages.load(std::memory_order_relaxed); }
void SetLoadDamagedImages(bool value) { loadDamagedImages.store(value, std::memory_order_relaxed); }

uint8_t DepthForColorCount(uint16_t count) {
    if (count < 2 || count > 256 || !std::has_single_bit(count))
        throw EInvalidGraphicOperation(gif_messages::kWrongColorCount.Text);
    return static_cast<uint8_t>(std::countr_zero(count));
}

int PaletteIndexOfColor(const GifPalette& palette, TColor color) {
    // Only a plain RGB value or a defined system colour (resolved) names an entry; masking the
    // bits of any other value (palette-relative, clDefault, clNone) would match a wrong one.
    if (color > 0xFFFFFF || (color < 0 && !IsDefinedSystemColor(color))) return -1;
    const TColor wanted = ColorToRGB(color);
    const int count = std::min<int32_t>(palette.EntryCount, 256);
    for (int i = 0; i < count; ++i)
        if (PaletteEntryColor(palette.Entries[static_cast<size_t>(i)]) == wanted) return i;
    return -1;
}
