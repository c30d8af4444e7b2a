#pragma once
// The GIF tests' own helpers, with the shared test support they all use: the frames of a GIF
// file as the walker finds them, the sample files, a seeded random source, a tiny fixed GIF,
// reading GIFs and frames with our code, and failures as text.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "support/bytes.h"
#include "support/gif_builder.h"
#include "support/giflib_reader.h"
#include "support/lzw_codes.h"

// One image block of a GIF file, with its data exactly as in the file.
struct RawFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int depth = 0;  // bits of the frame's colour table (local, else global)
    Bytes data;     // minimum code size byte, sub-blocks, terminator
};
std::vector<RawFrame> SplitGifFrames(const Bytes& gif);

// The sample GIFs, sorted; an empty folder fails the calling test.
std::vector<std::filesystem::path> CorpusFiles();

// A deterministic pseudo-random generator for test data.
class TestRandom {
public:
    explicit TestRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Next() % bound; }

private:
    uint64_t state_;
};

// A tiny well-formed GIF: 2 x 2 pixels, a 4-colour global table (white, red, lime, blue).
Bytes TinyGif();

class TGIFFrame;
class TGIFImage;

// The colour indices of a frame, top row first, taken from its bitmap file image.
Bytes FrameIndices(TGIFFrame& frame);

// Reads a GIF stream into image.
void LoadGif(TGIFImage& image, const Bytes& gif);

// The failure of calling f as "Class: message", or "" when it succeeds.
template <typename F>
std::string FailureOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "";
}
