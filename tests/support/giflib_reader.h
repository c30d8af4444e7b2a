#pragma once
// giflib as the oracle of tests and the baseline of benchmarks: its reading of a whole GIF held
// in memory.

#include <gif_lib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "support/bytes.h"

// giflib's open and slurp of the bytes, which it reads in full before the constructor returns;
// closed with the object. Throws std::runtime_error with giflib's own words when it cannot open
// or decode the GIF.
class GiflibGif {
public:
    explicit GiflibGif(std::span<const uint8_t> gif);
    ~GiflibGif();
    GiflibGif(const GiflibGif&) = delete;
    GiflibGif& operator=(const GiflibGif&) = delete;

    const GifFileType* operator->() const { return file_; }
    // The frame's graphic control block, or giflib's defaults when it has none.
    GraphicsControlBlock ControlOf(int frame) const;

private:
    struct Input {
        std::span<const uint8_t> bytes;
        size_t at = 0;
    };
    static int Read(GifFileType* file, GifByteType* buffer, int count);

    Input input_;
    GifFileType* file_ = nullptr;
};

// Colour indices of every frame as giflib decodes them, top row first.
struct OracleFrame {
    int width = 0, height = 0;
    Bytes indices;
};
std::vector<OracleFrame> GiflibIndices(std::span<const uint8_t> gif);
