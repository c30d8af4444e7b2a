#pragma once
// Walks a GIF stream's blocks on the raw bytes, apart from the program's reader, for tests that
// check a file's facts or take its frames' encoded data as they stand.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/bytes.h"

// One block after the global colour table: an extension or an image.
struct GifBlock {
    bool isImage = false;
    uint8_t label = 0;                             // extensions
    std::vector<Bytes> subBlocks;                  // without their length bytes and the terminator
    int left = 0, top = 0, width = 0, height = 0;  // images
    uint8_t packed = 0;
    int depth = 0;  // bits of the image's colour table: its own, else the global one
    uint8_t minCodeSize = 0;
};

struct GifLayout {
    std::string header;
    int width = 0;
    int height = 0;
    uint8_t packed = 0;
    uint8_t background = 0;
    uint8_t aspect = 0;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<GifBlock> blocks;
    size_t trailerPosition = 0;
};

// The stream up to its trailer; throws std::runtime_error where it ends inside a block or holds
// a block of an unknown kind.
GifLayout WalkGif(std::span<const uint8_t> gif);

// An image's data exactly as in the file: the minimum code size byte, the sub-blocks with their
// length bytes, the terminator.
Bytes EncodedData(const GifBlock& image);

// The sub-blocks' contents, joined.
Bytes Joined(const std::vector<Bytes>& subBlocks);
