// The animation built into the program. Its facts are checked on the raw bytes with the tests'
// own GIF walker, apart from the program's GIF reader; giflib decodes every frame; and gifgen must
// reproduce the committed file exactly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "support/bytes.h"
#include "support/gif_format.h"
#include "support/gif_walker.h"
#include "support/giflib_reader.h"

namespace {

constexpr int kScreenWidth = 106;
constexpr int kScreenHeight = 100;
constexpr int kFrameCount = 133;
constexpr int kPaletteSize = 128;
constexpr int kMinCodeSize = 7;

const GifLayout& Animation() {
    static const GifLayout layout = WalkGif(AnimationGif());
    return layout;
}

std::vector<const GifBlock*> Images() {
    std::vector<const GifBlock*> images;
    for (const GifBlock& block : Animation().blocks)
        if (block.isImage) images.push_back(&block);
    return images;
}

std::vector<uint8_t> ToVector(std::span<const uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(AnimationAsset, ImageDataIsTheLengthFollowedByTheCommittedFile) {
    const std::span<const uint8_t> data = AnimationImageData();
    ASSERT_GT(data.size(), 4u);
    const uint32_t length = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t{data[3]} << 24);
    EXPECT_EQ(length, data.size() - 4);
    EXPECT_TRUE(ToVector(data.subspan(4)) == ToVector(AnimationGif()));
    EXPECT_TRUE(ToVector(AnimationGif()) ==
                ReadFileBytes(ANIMPAD_SOURCE_DIR "/assets/animation.gif"))
        << "the build embeds another file than assets/animation.gif";
}

TEST(AnimationAsset, ScreenAndColourTable) {
    const GifLayout& gif = Animation();
    EXPECT_EQ(gif.header, "GIF89a");
    EXPECT_EQ(gif.width, kScreenWidth);
    EXPECT_EQ(gif.height, kScreenHeight);
    EXPECT_EQ(gif.packed, 0xE6);
    EXPECT_EQ(gif.background, 0);
    EXPECT_EQ(gif.aspect, 0);
    ASSERT_EQ(gif.palette.size(), static_cast<size_t>(kPaletteSize));
    EXPECT_EQ(gif.palette[0], (std::array<uint8_t, 3>{255, 255, 255}));
    const std::set<std::array<uint8_t, 3>> distinct(gif.palette.begin(), gif.palette.end());
    EXPECT_EQ(distinct.size(), gif.palette.size());
}

TEST(AnimationAsset, OneLoopBlockThenFramesOfOneControlBlockAndOneImage) {
    const GifLayout& gif = Animation();
    ASSERT_EQ(gif.blocks.size(), 1u + 2u * kFrameCount);

    const GifBlock& loop = gif.blocks[0];
    EXPECT_FALSE(loop.isImage);
    EXPECT_EQ(loop.label, kApplicationLabel);
    const std::string identifier = "NETSCAPE2.0";
    EXPECT_EQ(loop.subBlocks, (std::vector<std::vector<uint8_t>>{
                                  {identifier.begin(), identifier.end()}, {1, 0, 0}}));

    // Block size 4; restore to background, transparent index present; 70 ms; index 0.
    const std::vector<std::vector<uint8_t>> control{{0x09, 7, 0, 0}};
    for (int frame = 0; frame < kFrameCount; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const GifBlock& extension = gif.blocks[1 + 2 * static_cast<size_t>(frame)];
        const GifBlock& image = gif.blocks[2 + 2 * static_cast<size_t>(frame)];
        ASSERT_FALSE(extension.isImage);
        EXPECT_EQ(extension.label, kGraphicControlLabel);
        EXPECT_EQ(extension.subBlocks, control);
        ASSERT_TRUE(image.isImage);
        EXPECT_EQ(image.packed, 0) << "no local table, not interlaced";
        EXPECT_EQ(image.minCodeSize, kMinCodeSize);
    }
    EXPECT_EQ(gif.trailerPosition, AnimationGif().size() - 1) << "the trailer is the last byte";
}

TEST(AnimationAsset, FrameRectangles) {
    struct Fixed {
        int frame, left, top, width, height;
    };
    const std::vector<const GifBlock*> images = Images();
    ASSERT_EQ(images.size(), static_cast<size_t>(kFrameCount));
    for (const Fixed& fixed : {Fixed{0, 13, 9, 89, 88}, Fixed{95, 6, 25, 96, 72}}) {
        const GifBlock& image = *images[static_cast<size_t>(fixed.frame)];
        EXPECT_EQ((std::array{image.left, image.top, image.width, image.height}),
                  (std::array{fixed.left, fixed.top, fixed.width, fixed.height}))
            << "frame " << fixed.frame;
    }
    for (int frame = 0; frame < kFrameCount; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const GifBlock& image = *images[static_cast<size_t>(frame)];
        EXPECT_TRUE(image.left >= 0 && image.left <= 39) << image.left;
        EXPECT_TRUE(image.top >= 2 && image.top <= 26) << image.top;
        EXPECT_TRUE(image.width >= 65 && image.width <= 101) << image.width;
        EXPECT_TRUE(image.height >= 71 && image.height <= 96) << image.height;
        EXPECT_LE(image.left + image.width, kScreenWidth);
        EXPECT_LE(image.top + image.height, kScreenHeight);
    }
}

// Follows each frame's codes the way a decoder sizes them: a clear code first, widths growing
// as the table fills, no code beyond the next free one, and an end code that finishes exactly in
// the last data byte after exactly width x height pixels.
TEST(AnimationAsset, CodeStreamsAreCompleteAndEndWithTheEndCode) {
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    const std::vector<const GifBlock*> images = Images();
    for (size_t frame = 0; frame < images.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<uint8_t> data = Joined(images[frame]->subBlocks);
        size_t bit = 0;
        auto next = [&](int width) {
            if (bit + static_cast<size_t>(width) > data.size() * 8) return -1;
            int code = 0;
            for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
            return code;
        };

        std::array<int, kMaxCodes> stringLength{};
        auto lengthOf = [&](int code) {
            return code < kClear ? 1 : stringLength[static_cast<size_t>(code)];
        };
        int width = kMinCodeSize + 1;
        int nextFree = kEnd + 1;
        int previous = -1;
        size_t pixels = 0;
        ASSERT_EQ(next(width), kClear);
        for (int code = next(width);; code = next(width)) {
            ASSERT_NE(code, -1) << "the data ends without an end code";
            if (code == kEnd) break;
            if (code == kClear) {
                width = kMinCodeSize + 1;
                nextFree = kEnd + 1;
                previous = -1;
                continue;
            }
            ASSERT_LE(code, previous < 0 ? kClear - 1 : nextFree)
                << "a code that is not defined yet";
            pixels +=
                static_cast<size_t>(code == nextFree ? lengthOf(previous) + 1 : lengthOf(code));
            if (previous >= 0 && nextFree < kMaxCodes) {
                stringLength[static_cast<size_t>(nextFree++)] = lengthOf(previous) + 1;
                if (nextFree == (1 << width) && width < kMaxCodeWidth) ++width;
            }
            previous = code;
        }
        EXPECT_EQ(pixels, static_cast<size_t>(images[frame]->width) * images[frame]->height);
        EXPECT_EQ((bit + 7) / 8, data.size()) << "bytes left after the end code";
    }
}

// giflib decodes every frame, and each frame's rectangle hugs its drawing: the non-white pixels
// reach to within two pixels of every edge.
TEST(AnimationAsset, GiflibDecodesEveryFrameAndTheDrawingFillsItsRectangle) {
    const GiflibGif file(AnimationGif());
    EXPECT_EQ(file->SColorMap->ColorCount, kPaletteSize);
    ASSERT_EQ(file->ImageCount, kFrameCount);

    constexpr int kSlack = 2;
    for (int frame = 0; frame < file->ImageCount; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const SavedImage& image = file->SavedImages[frame];
        const int width = image.ImageDesc.Width;
        const int height = image.ImageDesc.Height;
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image.RasterBits[y * width + x] != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "an empty frame";
        EXPECT_LE(left, kSlack);
        EXPECT_LE(top, kSlack);
        EXPECT_GE(right, width - 1 - kSlack);
        EXPECT_GE(bottom, height - 1 - kSlack);
    }
}

TEST(AnimationAsset, GifgenReproducesTheCommittedFile) {
    const std::string output =
        testing::TempDir() + "animation-" + std::to_string(getpid()) + ".gif";
    const std::string command = "'" ANIMPAD_BIN_DIR "/gifgen' '" + output + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> generated = ReadFileBytes(output);
    std::remove(output.c_str());
    EXPECT_TRUE(generated == ReadFileBytes(ANIMPAD_SOURCE_DIR "/assets/animation.gif"))
        << "run gifgen assets/animation.gif and commit the result";
}

}  // namespace
