#include "gif_test_util.h"

#include <gtest/gtest.h>

#include "gif/frame_picture.h"
#include "gif/gif_image.h"
#include "support/gif_format.h"
#include "support/gif_walker.h"

std::vector<RawFrame> SplitGifFrames(const Bytes& gif) {
    std::vector<RawFrame> frames;
    for (const GifBlock& block : WalkGif(gif).blocks) {
        if (!block.isImage) continue;
        frames.push_back({block.left, block.top, block.width, block.height,
                          (block.packed & kInterlaceFlag) != 0, block.depth, EncodedData(block)});
    }
    return frames;
}

std::vector<std::filesystem::path> CorpusFiles() {
    const std::vector<std::filesystem::path> files = GifFilesIn(ANIMPAD_CORPUS_DIR);
    // A test over the samples proves nothing over none of them.
    if (files.empty()) ADD_FAILURE() << "no sample GIFs in " << ANIMPAD_CORPUS_DIR;
    return files;
}

Bytes TinyGif() {
    return {'G',  'I',  'F',  '8',  '9',  'a', 2, 0,    2, 0, 0xF1, 0,
            0,  // screen 2 x 2, 4 colours
            0xFF, 0xFF, 0xFF, 0xFF, 0,    0,   0, 0xFF, 0, 0, 0,    0xFF,  // white, red, lime, blue
            0x2C, 0,    0,    0,    0,    2,   0, 2,    0, 0,              // image 2 x 2 at (0, 0)
            2,    3,    0x44, 0x34, 0x05, 0,  // codes: clear 0 1 2 3 end
            0x3B};
}

Bytes FrameIndices(TGIFFrame& frame) {
    TMemoryStream dib;
    BuildFrameDib(frame, dib);
    const uint8_t* file = dib.Memory();
    auto u32 = [&](int at) {
        return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                     file[at + 3] << 24);
    };
    const uint32_t offset = u32(10);
    const int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
    const int bits = file[28];
    const int64_t stride = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
    Bytes indices;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = file + offset + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            indices.push_back(
                static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1)));
        }
    }
    return indices;
}

void LoadGif(TGIFImage& image, const Bytes& gif) {
    TReadOnlyMemoryStream stream(gif);
    image.ReadGifStream(stream);
}
