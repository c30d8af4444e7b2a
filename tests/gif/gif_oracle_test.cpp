// Our reader and decoder against giflib: the same colour indices for every frame of the sample
// files and of GIFs made here with ImageMagick (sizes, depths, interlacing, local colour tables,
// several frames).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gif/gif_image.h"
#include "gif_test_util.h"
#include "platform/gfx/bitmap.h"
#include "support/gif_format.h"

namespace {

// Checks every frame of the GIF file against giflib; returns how many frames had a local table.
int ExpectSameIndicesAsGiflib(const std::filesystem::path& path) {
    SCOPED_TRACE(path.filename().string());
    const Bytes gif = ReadFileBytes(path);
    const std::vector<OracleFrame> expected = GiflibIndices(gif);
    TGIFImage image;
    LoadGif(image, gif);
    EXPECT_EQ(image.FrameCount(), static_cast<int32_t>(expected.size()));
    int localTables = 0;
    for (int32_t i = 0; i < image.FrameCount() && i < static_cast<int32_t>(expected.size()); ++i) {
        TGIFFrame& frame = *image.FrameAt(i);
        const TSize size = frame.SharedItem()->FrameSize;
        EXPECT_EQ(size, (TSize{expected[i].width, expected[i].height})) << "frame " << i;
        EXPECT_EQ(FrameIndices(frame), expected[i].indices) << "frame " << i;
        EXPECT_FALSE(frame.DataCorrupted()) << "frame " << i;
        localTables += frame.HasLocalPalette() ? 1 : 0;
    }
    return localTables;
}

TEST(GiflibOracle, CorpusFilesDecodeToTheSameIndices) {
    const auto files = CorpusFiles();
    ASSERT_GE(files.size(), 7u);
    for (const auto& path : files) ExpectSameIndicesAsGiflib(path);
}

TEST(GiflibOracle, ImageMagickGifsDecodeToTheSameIndices) {
    // test.sh installs ImageMagick; without it this comparison would silently not happen.
    ASSERT_EQ(std::system("convert -version > /dev/null 2>&1"), 0)
        << "ImageMagick's convert is missing";
    const TempDir dir("magick");
    struct Made {
        const char* name;
        std::string arguments;
    };
    const Made made[] = {
        {"two-colours.gif", "-seed 1 -size 37x23 plasma: -colors 2"},
        {"four-colours.gif", "-seed 2 -size 64x7 plasma: -colors 4"},
        {"sixteen-interlaced.gif", "-seed 3 -size 101x33 plasma: -colors 16 -interlace GIF"},
        {"many-colours.gif", "-seed 4 -size 300x211 plasma: -colors 255"},
        {"one-column.gif", "-seed 5 -size 1x50 plasma: -colors 8"},
        {"one-row-interlaced.gif", "-seed 5 -size 77x1 plasma: -colors 32 -interlace GIF"},
        {"checkerboard.gif", "-size 640x480 pattern:checkerboard -colors 2"},
        {"frames-local-tables.gif",
         "-seed 6 -size 40x30 plasma: plasma: gradient:red-blue -colors 64 -delay 10 -loop 0"},
        {"frames-interlaced.gif",
         "-seed 7 -size 45x9 plasma: gradient:lime-navy plasma: -colors 128 -interlace GIF -delay "
         "5"},
    };
    int localTables = 0;
    for (const Made& m : made) {
        const auto path = dir.Path() / m.name;
        // convert fails in a Turkish locale (its own fault): the images are made in C's.
        const std::string command =
            "LC_ALL=C convert " + m.arguments + " '" + path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        localTables += ExpectSameIndicesAsGiflib(path);
    }
    EXPECT_GT(localTables, 0);  // the frame files do carry local colour tables
}

// Hand-made code streams that every encoder may legally produce but none of the sample files
// holds: clear codes in a row, at the start and after the code width has grown.
TEST(GiflibOracle, ClearCodesInARowDecodeToTheSameIndices) {
    // Minimum code size 2: clear 4, end 5; codes grow to 4 bits once entry 7 is defined.
    struct Case {
        const char* name;
        int width;
        std::vector<std::pair<int, int>> codes;
    };
    const std::vector<Case> cases = {
        {"two clear codes first", 3, {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}},
        {"three clear codes first", 2, {{4, 3}, {4, 3}, {4, 3}, {3, 3}, {3, 3}, {5, 3}}},
        {"clear codes in a row between pixels",
         5,
         {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {4, 3}, {3, 3}, {6, 3}, {5, 3}}},
        {"clear codes in a row after the width grew",
         9,
         {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {4, 4}, {4, 3}, {0, 3}, {6, 3}, {5, 3}}},
        {"clear codes in a row before the last pixel",
         2,
         {{4, 3}, {1, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes gif = GifBuilder()
                              .Header()
                              .Screen(c.width, 1, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF})
                              .Raw({0x2C, 0, 0, 0, 0, static_cast<uint8_t>(c.width), 0, 1, 0, 0})
                              .Raw(FrameData(2, PackCodes(c.codes)))
                              .Trailer()
                              .Build();
        const std::vector<OracleFrame> expected = GiflibIndices(gif);
        ASSERT_EQ(expected.size(), 1u);
        TGIFImage image;
        LoadGif(image, gif);
        ASSERT_EQ(image.FrameCount(), 1);
        EXPECT_EQ(FrameIndices(*image.FrameAt(0)), expected[0].indices);
        EXPECT_FALSE(image.FrameAt(0)->DataCorrupted());
    }
}

}  // namespace

namespace {

TEST(EmbeddedAnimation, ReadsWithTheFactsOfTheAnimationArea) {
    const auto path = std::filesystem::path(ANIMPAD_SOURCE_DIR) / "assets" / "animation.gif";
    const Bytes gif = ReadFileBytes(path);
    ASSERT_EQ(gif.back(), kTrailer);  // the trailer is the last byte
    // Embedded as the window description stores it: a 4-byte length, then the GIF.
    Bytes embedded(4);
    for (int i = 0; i < 4; ++i)
        embedded[static_cast<size_t>(i)] = static_cast<uint8_t>(gif.size() >> (8 * i));
    embedded.insert(embedded.end(), gif.begin(), gif.end());
    TGIFImage image;
    TReadOnlyMemoryStream stream(embedded);
    image.ReadEmbeddedImageData(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(image.VersionTag(), Gif89a);
    EXPECT_EQ(image.CanvasWidth(), 106);
    EXPECT_EQ(image.CanvasHeight(), 100);
    EXPECT_EQ(image.SharedHeader()->ColorDepth, 7);
    EXPECT_EQ(image.SharedHeader()->GlobalPalette.EntryCount, 128);
    EXPECT_EQ(image.BackdropColor(), clWhite);
    EXPECT_TRUE(image.IsLooping());
    EXPECT_EQ(image.LoopCount(), 0);
    ASSERT_EQ(image.FrameCount(), 133);
    EXPECT_EQ(image.ActiveFrame(), 0);
    EXPECT_NE(image.FrameAt(0)->PictureIfBuilt(), nullptr);
    EXPECT_EQ(image.FrameAt(1)->PictureIfBuilt(), nullptr);  // the others wait for their first use
    const std::vector<OracleFrame> expected = GiflibIndices(gif);
    for (int32_t i = 0; i < image.FrameCount(); ++i) {
        TGIFFrame& frame = *image.FrameAt(i);
        EXPECT_EQ(frame.SharedItem()->ColorDepth, 7);
        EXPECT_FALSE(frame.HasLocalPalette());
        EXPECT_FALSE(frame.IsInterlaced());
        EXPECT_EQ(frame.TransparentColor(), clWhite);
        EXPECT_EQ(frame.DelayMs(), 70);
        EXPECT_EQ(frame.Disposal(), DisposeToBackground);
        EXPECT_EQ(frame.SharedItem()->EncodedData->Memory()[0], 7);  // LZW minimum code size
        EXPECT_EQ(FrameIndices(frame), expected[static_cast<size_t>(i)].indices) << "frame " << i;
    }
    EXPECT_EQ(image.FrameAt(0)->Picture()->Format(), PixelFormat::Rgb32);
    EXPECT_TRUE(image.HasTransparency());
}

}  // namespace
