#pragma once
// Writes a looping GIF89a animation: one global colour table, every frame drawn alone over the
// background (disposal 2) with colour index 0 transparent.

#include <array>
#include <cstdint>
#include <vector>

namespace gifgen {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct FrameRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

struct IndexedFrame {
    FrameRect rect;
    std::vector<uint8_t> indices;  // rect.width x rect.height, top row first
};

struct AnimationStream {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<Rgb> palette;   // a power of two from 2 to 256 entries; entry 0 is the background
    int delayCentiseconds = 0;  // the same for every frame
    std::vector<IndexedFrame> frames;
};

// The whole file. The colour resolution is stated as the table's own depth; the loop block says
// "play without end". Fails with std::invalid_argument on a palette size that is not a power of
// two, a frame outside the screen or an index outside the palette.
std::vector<uint8_t> WriteAnimatedGif(const AnimationStream& animation);

}  // namespace gifgen
