#pragma once
// Tiny animated GIFs for composition tests, described frame by frame and written as real GIF
// streams by the test GIF writer, so they reach the composer through the reader and the decoder
// like any file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "platform/gfx/color.h"
#include "support/gif_builder.h"
#include "support/gif_format.h"

namespace gif_fixture {

struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;  // row by row, top row first
    uint8_t disposal = 0;
    int transparentIndex = -1;        // -1: no transparent colour
    uint16_t delay = 10;              // hundredths of a second
    std::vector<TColor> localColors;  // empty: the global table
};

struct Animation {
    int width = 0;
    int height = 0;
    std::vector<TColor> globalColors;  // empty: no global table
    uint8_t background = 0;
    std::vector<Frame> frames;
};

// A frame of the given colour indices (row by row).
inline Frame Pixels(int left, int top, int width, int height, std::vector<uint8_t> indices) {
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.indices = std::move(indices);
    return frame;
}

// A frame of one colour index.
inline Frame Solid(int left, int top, int width, int height, uint8_t index) {
    return Pixels(left, top, width, height,
                  std::vector<uint8_t>(static_cast<size_t>(width * height), index));
}

namespace detail {

// Bits of a table that holds count colours (at least 1: a table has 2 entries or more).
inline int DepthFor(size_t count) {
    int depth = 1;
    while ((size_t{1} << depth) < count) ++depth;
    if (depth > 8) throw std::invalid_argument("a GIF colour table holds 256 colours at most");
    return depth;
}

// The table as the writer takes it (0xRRGGBB), padded with black to its power-of-two size.
inline std::vector<uint32_t> Table(const std::vector<TColor>& colors) {
    std::vector<uint32_t> table(size_t{1} << DepthFor(colors.size()), 0);
    for (size_t i = 0; i < colors.size(); ++i) {
        table[i] = uint32_t{RedOf(colors[i])} << 16 | uint32_t{GreenOf(colors[i])} << 8 |
                   BlueOf(colors[i]);
    }
    return table;
}

}  // namespace detail

inline std::vector<uint8_t> EncodeGif(const Animation& animation) {
    const bool global = !animation.globalColors.empty();
    const int globalDepth = global ? detail::DepthFor(animation.globalColors.size()) : 1;
    GifBuilder gif;
    gif.Header().Screen(animation.width, animation.height,
                        global ? detail::Table(animation.globalColors) : std::vector<uint32_t>{},
                        animation.background);
    for (const Frame& frame : animation.frames) {
        if (frame.indices.size() != static_cast<size_t>(frame.width * frame.height)) {
            throw std::invalid_argument("a frame needs one index per pixel");
        }
        gif.GraphicControl(
            static_cast<uint8_t>((frame.disposal & 7) << kDisposalShift |
                                 (frame.transparentIndex >= 0 ? kTransparentFlag : 0)),
            frame.delay, static_cast<uint8_t>(std::max(frame.transparentIndex, 0)));
        const bool local = !frame.localColors.empty();
        const int depth = local ? detail::DepthFor(frame.localColors.size()) : globalDepth;
        gif.Image(frame.left, frame.top, frame.width, frame.height, frame.indices,
                  static_cast<uint8_t>(std::max(2, depth)),
                  local ? detail::Table(frame.localColors) : std::vector<uint32_t>{});
    }
    return gif.Trailer().Build();
}

inline std::unique_ptr<TGIFImage> LoadGif(const std::vector<uint8_t>& gif) {
    auto image = std::make_unique<TGIFImage>();
    TMemoryStream stream(gif);
    image->ReadGifStream(stream);
    return image;
}

inline std::unique_ptr<TGIFImage> Load(const Animation& animation) {
    return LoadGif(EncodeGif(animation));
}

}  // namespace gif_fixture
