#pragma once
// Tiny animated GIFs for composition tests, described frame by frame and written as real GIF
// streams, so they reach the composer through the reader and the decoder like any file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "platform/gfx/color.h"

namespace gif_fixture {

struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;  // row by row, top row first
    uint8_t disposal = 0;
    int transparentIndex = -1;  // -1: no transparent colour
    uint16_t delay = 10;        // hundredths of a second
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

inline void Word(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8 & 0xFF));
}

// Bits of a table that holds count colours (at least 1: a table has 2 entries or more).
inline int DepthFor(size_t count) {
    int depth = 1;
    while ((size_t{1} << depth) < count) ++depth;
    if (depth > 8) throw std::invalid_argument("a GIF colour table holds 256 colours at most");
    return depth;
}

// The table padded with black to its power-of-two size.
inline void Table(std::vector<uint8_t>& out, const std::vector<TColor>& colors) {
    const size_t size = size_t{1} << DepthFor(colors.size());
    for (size_t i = 0; i < size; ++i) {
        const TColor color = i < colors.size() ? colors[i] : clBlack;
        out.push_back(RedOf(color));
        out.push_back(GreenOf(color));
        out.push_back(BlueOf(color));
    }
}

// LZW data that only ever sends single indices: a clear code comes before the table would grow,
// so every code keeps the first width. Large, but valid for every decoder.
inline void LzwData(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, int depth) {
    const int minCodeSize = std::max(2, depth);
    const int clear = 1 << minCodeSize;
    const int width = minCodeSize + 1;
    const int literalsPerClear = clear - 2;
    std::vector<uint8_t> packed;
    uint32_t bits = 0;
    int bitCount = 0;
    auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            packed.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % static_cast<size_t>(literalsPerClear) == 0) emit(clear);
        emit(indices[i]);
    }
    emit(clear + 1);
    if (bitCount > 0) packed.push_back(static_cast<uint8_t>(bits & 0xFF));

    out.push_back(static_cast<uint8_t>(minCodeSize));
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t length = std::min<size_t>(255, packed.size() - at);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    out.push_back(0);
}

}  // namespace detail

inline std::vector<uint8_t> EncodeGif(const Animation& animation) {
    std::vector<uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    detail::Word(out, animation.width);
    detail::Word(out, animation.height);
    const bool global = !animation.globalColors.empty();
    const int globalDepth = global ? detail::DepthFor(animation.globalColors.size()) : 1;
    out.push_back(static_cast<uint8_t>((global ? 0x80 : 0) | 0x70 | (globalDepth - 1)));
    out.push_back(animation.background);
    out.push_back(0);
    if (global) detail::Table(out, animation.globalColors);

    for (const Frame& frame : animation.frames) {
        if (frame.indices.size() != static_cast<size_t>(frame.width * frame.height)) {
            throw std::invalid_argument("a frame needs one index per pixel");
        }
        out.insert(out.end(), {0x21, 0xF9, 0x04});
        out.push_back(static_cast<uint8_t>((frame.disposal & 7) << 2 |
                                           (frame.transparentIndex >= 0 ? 1 : 0)));
        detail::Word(out, frame.delay);
        out.push_back(static_cast<uint8_t>(std::max(frame.transparentIndex, 0)));
        out.push_back(0);

        out.push_back(0x2C);
        detail::Word(out, frame.left);
        detail::Word(out, frame.top);
        detail::Word(out, frame.width);
        detail::Word(out, frame.height);
        const bool local = !frame.localColors.empty();
        const int depth = local ? detail::DepthFor(frame.localColors.size()) : globalDepth;
        out.push_back(static_cast<uint8_t>(local ? 0x80 | (depth - 1) : 0));
        if (local) detail::Table(out, frame.localColors);
        detail::LzwData(out, frame.indices, depth);
    }
    out.push_back(0x3B);
    return out;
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
