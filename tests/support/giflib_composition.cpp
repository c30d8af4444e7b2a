#include "support/giflib_composition.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "support/giflib_reader.h"

std::string Describe(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

std::vector<Picture> GiflibComposedFrames(std::span<const uint8_t> bytes) {
    const GiflibGif gif(bytes);
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    const int count = gif->ImageCount;

    auto mapOf = [&](int index) {
        const SavedImage& image = gif->SavedImages[index];
        return image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    };
    auto colourOf = [](const ColorMapObject* map, int index) {
        if (index >= map->ColorCount) return kBeyondTable;
        const GifColorType& c = map->Colors[index];
        return Rgb{c.Red, c.Green, c.Blue};
    };
    std::vector<GraphicsControlBlock> control(static_cast<size_t>(count));
    std::vector<std::optional<Rgb>> key(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const GraphicsControlBlock& block = control[static_cast<size_t>(i)] = gif.ControlOf(i);
        const ColorMapObject* map = mapOf(i);
        if (block.TransparentColor >= 0 && block.TransparentColor < map->ColorCount) {
            key[static_cast<size_t>(i)] = colourOf(map, block.TransparentColor);
        }
    }

    // The fill: the first frame's see-through colour (which is then left out on the screen),
    // else the background entry when some frame is see-through, else the window colour.
    std::optional<Rgb> seeThrough = count > 0 ? key[0] : std::nullopt;
    Rgb fill = kWhite;
    bool anyKey = false;
    for (const auto& k : key) anyKey = anyKey || k.has_value();
    if (seeThrough) {
        fill = *seeThrough;
    } else if (anyKey && gif->SColorMap != nullptr &&
               gif->SBackGroundColor < gif->SColorMap->ColorCount) {
        fill = colourOf(gif->SColorMap, gif->SBackGroundColor);
    }

    Picture canvas{width, height, std::vector<Rgb>(static_cast<size_t>(width * height), fill)};
    auto clipped = [&](const GifImageDesc& d, auto&& visit) {
        for (int y = std::max(0, d.Top); y < std::min(height, d.Top + d.Height); ++y) {
            for (int x = std::max(0, d.Left); x < std::min(width, d.Left + d.Width); ++x) {
                visit(x, y);
            }
        }
    };
    std::vector<Picture> shown;
    for (int i = 0; i < count; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        const Picture before = canvas;
        clipped(d, [&](int x, int y) {
            const int index = image.RasterBits[(y - d.Top) * d.Width + (x - d.Left)];
            const Rgb colour = colourOf(mapOf(i), index);
            if (colour != key[static_cast<size_t>(i)]) canvas.At(x, y) = colour;
        });

        Picture screen = canvas;
        if (seeThrough) {
            const Rgb leftOut = *seeThrough;
            for (Rgb& pixel : screen.pixels) {
                if (pixel == leftOut) pixel = kWhite;
            }
        }
        shown.push_back(std::move(screen));

        switch (control[static_cast<size_t>(i)].DisposalMode) {
        case DISPOSAL_UNSPECIFIED:
        case DISPOSE_DO_NOT:
            break;
        case DISPOSE_BACKGROUND:
            clipped(d, [&](int x, int y) { canvas.At(x, y) = fill; });
            break;
        default:  // restored to what lay beneath, as are the undefined values
            canvas = before;
            break;
        }
    }
    return shown;
}
