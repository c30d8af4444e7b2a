// Block transfers between formats, stretching and the limits of source and destination.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"

namespace blit_test {
const TColor A = RGB(10, 20, 30), B = RGB(40, 50, 60), C = RGB(70, 80, 90), D = RGB(1, 2, 3);
const TColor E = RGB(5, 6, 7), F = RGB(8, 9, 10);
const TColor W = clWhite, K = clBlack;

// A pixel equal to the source's background colour becomes 1, read back as white; any other becomes
// 0, black. With red as background, red, white, blue, red gives white, black, black, white.
TEST(FormatConversion, ColourToMonochromeMarksTheSourceBackgroundColour) {
    BitmapDC source(MakeRgbBitmap(4, 1, {clRed, clWhite, clBlue, clRed}));
    BitmapDC mask(CreateBitmap(4, 1));
    // Palette-relative and system colours are compared by their resolved value.
    struct Case {
        TColor background;
        std::vector<TColor> mask;
    } cases[] = {
        {clRed, {W, K, K, W}},
        {PaletteRelative(clRed), {W, K, K, W}},
        {clWindow, {K, W, K, K}},  // the window colour is white
        {clLime, {K, K, K, K}},
    };
    for (const Case& c : cases) {
        SetBkColor(source, c.background);
        ASSERT_TRUE(BitBlt(mask, 0, 0, 4, 1, source, 0, 0, SRCCOPY));
        EXPECT_EQ(ReadPixels(mask, 4, 1), c.mask) << std::hex << c.background;
    }
}

TEST(FormatConversion, MonochromeToColourUsesTheDestinationTextAndBackground) {
    // Bit 0 takes the target's text colour, red, and bit 1 its background. clBtnFace is a system
    // colour and has to arrive as its resolved value 240, 240, 240.
    BitmapDC source(MakePackedBitmap(PixelFormat::Monochrome, 2, 1, {0, 1}));
    BitmapDC target(CreateFormatBitmap(PixelFormat::Rgb32, 2, 1));
    SetTextColor(source, clLime);  // the source's colours play no part
    SetBkColor(source, clLime);
    SetTextColor(target, clRed);
    SetBkColor(target, clBtnFace);
    ASSERT_TRUE(BitBlt(target, 0, 0, 2, 1, source, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 2, 1), (std::vector<TColor>{clRed, RGB(240, 240, 240)}));
}

TEST(FormatConversion, MonochromeToMonochromeCopiesBits) {
    BitmapDC source(MakePackedBitmap(PixelFormat::Monochrome, 3, 1, {1, 0, 1}));
    BitmapDC target(CreateBitmap(3, 1));
    SetBkColor(source, clRed);
    SetTextColor(target, clRed);
    ASSERT_TRUE(BitBlt(target, 0, 0, 3, 1, source, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 3, 1), (std::vector<TColor>{W, K, W}));
}

TEST(FormatConversion, IndexedSourcesReadThroughTheirColourTable) {
    const std::vector<uint32_t> table = {PixelFromColor(A), PixelFromColor(B), PixelFromColor(C)};
    // The table has three entries, so indexes 15 and 200 fall outside it and read as black.
    struct Case {
        PixelFormat format;
        std::initializer_list<int> values;
        std::vector<TColor> expected;
    } cases[] = {
        {PixelFormat::Indexed1, {1, 0, 1, 1}, {B, A, B, B}},
        {PixelFormat::Indexed4, {2, 0, 15, 1}, {C, A, K, B}},  // 15 lies beyond the table
        {PixelFormat::Indexed8, {0, 2, 1, 200}, {A, C, B, K}},
    };
    for (const Case& c : cases) {
        BitmapDC source(MakePackedBitmap(c.format, 4, 1, c.values, table));
        EXPECT_EQ(ReadPixels(source, 4, 1), c.expected);
        BitmapDC target(CreateFormatBitmap(PixelFormat::Rgb32, 4, 1));
        ASSERT_TRUE(BitBlt(target, 0, 0, 4, 1, source, 0, 0, SRCCOPY));
        EXPECT_EQ(ReadPixels(target, 4, 1), c.expected);
        // Onto monochrome an indexed pixel is compared by its colour, not its index.
        BitmapDC mask(CreateBitmap(4, 1));
        SetBkColor(source, B);
        ASSERT_TRUE(BitBlt(mask, 0, 0, 4, 1, source, 0, 0, SRCCOPY));
        std::vector<TColor> expectedMask;
        for (TColor color : c.expected) expectedMask.push_back(color == B ? W : K);
        EXPECT_EQ(ReadPixels(mask, 4, 1), expectedMask);
    }
}

TEST(FormatConversion, ColoursOntoAnIndexedBitmapTakeTheNearestEntry) {
    const std::vector<uint32_t> table = {0x000000, 0xFFFFFF, PixelFromColor(RGB(200, 0, 0))};
    BitmapDC target(CreateFormatBitmap(PixelFormat::Indexed8, 3, 1, table));
    // Each colour goes to the table entry closest to it: 250, 10, 10 is only 50, 10 and 10 away
    // from the red entry, and the two greys land on black and white.
    BitmapDC source(MakeRgbBitmap(3, 1, {RGB(250, 10, 10), RGB(20, 20, 20), RGB(230, 230, 230)}));
    ASSERT_TRUE(BitBlt(target, 0, 0, 3, 1, source, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 3, 1), (std::vector<TColor>{RGB(200, 0, 0), K, W}));
    EXPECT_EQ(GetNearestColor(target, RGB(190, 30, 0)), RGB(200, 0, 0));
}

// The source column is the whole part of (x + 0.5) * sourceWidth / width. For 3 to 5 that is 0.3,
// 0.9, 1.5, 2.1 and 2.7, giving columns 0, 0, 1, 2, 2. For 4 to 2 it is 1 and 3, hence B and D.
TEST(Stretch, SamplesTheSourcePixelUnderEachDestinationCentre) {
    struct Case {
        int sourceWidth;
        int width;
        std::vector<TColor> expected;
    } cases[] = {
        {2, 4, {A, A, B, B}},
        {4, 2, {B, D}},
        {3, 5, {A, A, B, C, C}},
        {4, 4, {A, B, C, D}},
    };
    const HBITMAP row = MakeRgbBitmap(4, 1, {A, B, C, D});
    // Each mode has to give the same samples; even HALFTONE must not average neighbouring pixels.
    for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
        for (const Case& c : cases) {
            BitmapDC source(row);
            BitmapDC target(CreateFormatBitmap(PixelFormat::Rgb32, c.width, 2));
            SetStretchBltMode(target, mode);
            ASSERT_TRUE(
                StretchBlt(target, 0, 0, c.width, 2, source, 0, 0, c.sourceWidth, 1, SRCCOPY));
            std::vector<TColor> twoRows = c.expected;
            twoRows.insert(twoRows.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(ReadPixels(target, c.width, 2), twoRows)
                << c.sourceWidth << " -> " << c.width << " in mode " << mode;
        }
    }
}

TEST(Stretch, WritesOnlyWhereTheSourcePixelExists) {
    BitmapDC source(MakeRgbBitmap(2, 2, {A, B, C, D}));
    BitmapDC target(MakeRgbBitmap(4, 1, {W, W, W, W}));
    // Source columns -1 to 2: the first and last have no source pixel.
    ASSERT_TRUE(BitBlt(target, 0, 0, 4, 1, source, -1, 1, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 4, 1), (std::vector<TColor>{W, C, D, W}));
    // A source origin counts like the destination's.
    SetViewportOrgEx(source, 1, 0);
    // The origin shifts source column -1 to 0, so A and B land in the first two columns. Columns 2
    // and 3 have no source pixel and keep D and white from the transfer before.
    ASSERT_TRUE(BitBlt(target, 0, 0, 4, 1, source, -1, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 4, 1), (std::vector<TColor>{A, B, D, W}));
}

TEST(Stretch, RefusesMirroringAndIgnoresEmptySizes) {
    BitmapDC source(MakeRgbBitmap(2, 1, {A, B}));
    BitmapDC target(MakeRgbBitmap(2, 1, {W, W}));
    // A negative width on either side fails with false, while a zero size counts as success and
    // draws nothing.
    EXPECT_FALSE(StretchBlt(target, 2, 0, -2, 1, source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_FALSE(StretchBlt(target, 0, 0, 2, 1, source, 2, 0, -2, 1, SRCCOPY));
    EXPECT_TRUE(StretchBlt(target, 0, 0, 0, 1, source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_TRUE(StretchBlt(target, 0, 0, 2, 1, source, 0, 0, 2, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 2, 1), (std::vector<TColor>{W, W}));
    // Far-off coordinates neither overflow nor draw.
    EXPECT_TRUE(BitBlt(target, INT32_MAX - 1, 0, INT32_MAX, 1, source, 0, 0, SRCCOPY));
    // The source columns run from INT32_MIN to -2, all left of the bitmap. In the transfer above,
    // the right edge would be 4294967293, past the range of int32_t, so a 32-bit sum would
    // overflow.
    EXPECT_TRUE(StretchBlt(target, 0, 0, 2, 1, source, INT32_MIN, 0, INT32_MAX, 1, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 2, 1), (std::vector<TColor>{W, W}));
}

// Shifted right by one, A, B, C, D has to become A, A, B, C. Copying left to right in place would
// read pixels already overwritten and smear A along the row; moving down has the same trouble
// between rows. The rectangle also runs past the bitmap's edge, and target pixels without a source
// pixel keep their value.
TEST(Stretch, CopiesWithinOneBitmapAsIfThroughABuffer) {
    struct Case {
        int x, y, sourceX, sourceY;
        std::vector<TColor> expected;
    } cases[] = {
        {1, 0, 0, 0, {A, A, B, C, D, D, E, F}},
        {0, 0, 1, 0, {B, C, D, D, E, F, F, F}},
        {0, 1, 0, 0, {A, B, C, D, A, B, C, D}},
        {0, 0, 0, 1, {D, E, F, F, D, E, F, F}},
    };
    for (const Case& c : cases) {
        BitmapDC dc(MakeRgbBitmap(4, 2, {A, B, C, D, D, E, F, F}));
        ASSERT_TRUE(BitBlt(dc, c.x, c.y, 4, 2, dc, c.sourceX, c.sourceY, SRCCOPY));
        EXPECT_EQ(ReadPixels(dc, 4, 2), c.expected) << c.x << "," << c.y;
    }
}

namespace {

// Scattered values, so that every pair of source and destination bits turns up.
uint32_t Scramble(uint32_t i) {
    i = (i + 1) * 2654435761u;
    return i ^ i >> 15;
}

// Reads the raw bit, index or 24-bit colour straight from the row, so the expected values do not
// depend on the transfers being tested. Pass only Monochrome, Indexed8 or 32-bit bitmaps, since
// any other format is read as four bytes per pixel.
uint32_t StoredValue(const HBITMAP& bitmap, int x, int y) {
    const uint8_t* row = bitmap->Row(y);
    switch (bitmap->Format()) {
    case PixelFormat::Monochrome:
        return row[x >> 3] >> (7 - (x & 7)) & 1u;
    case PixelFormat::Indexed8:
        return row[x];
    default: {
        uint32_t value;
        // memcpy avoids a misaligned or aliased read through uint32_t, and the mask drops the
        // fourth byte, which takes no part in the comparison.
        std::memcpy(&value, row + 4 * x, 4);
        return value & 0xFFFFFF;
    }
    }
}

// A bitmap of scattered values; display pixels take `often` half of the time.
HBITMAP ScatteredBitmap(PixelFormat format, int width, int height, uint32_t seed, uint32_t often,
                        std::vector<uint32_t> table = {}) {
    HBITMAP bitmap = CreateFormatBitmap(format, width, height, std::move(table));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->Row(y);
        for (int x = 0; x < width; ++x) {
            // The value depends only on seed and position, so two calls with equal arguments
            // scatter the same values. The test below relies on this for its untouched copy.
            const uint32_t value = Scramble(seed + static_cast<uint32_t>(y * width + x));
            switch (format) {
            case PixelFormat::Monochrome:
                if (value & 0x100) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                break;
            case PixelFormat::Indexed8:
                // Keeps indexes within 0 to 3, since the test looks them up in a table of four
                // entries without a bounds check.
                row[x] = static_cast<uint8_t>(value % 4);
                break;
            default: {
                // Scattered 24-bit colours would hardly ever equal the background, so about half
                // the pixels are given it; otherwise masks made from them would be almost entirely
                // black.
                const uint32_t pixel = (value & 0x100) ? often : value & 0xFFFFFF;
                std::memcpy(row + 4 * x, &pixel, 4);
            }
            }
        }
    }
    return bitmap;
}

}  // namespace

// Unstretched transfers between masks, display and 8-bit pixels go a byte or a word at a time;
// at any bit offset and width they must give what the conversion rules and the truth table give
// pixel by pixel, and leave every pixel outside the rectangle alone.
TEST(Unstretched, CombinesMasksAndColoursPixelForPixelAtAnyOffset) {
    const TColor sourceBackground = RGB(200, 10, 10);
    const TColor targetText = RGB(1, 128, 255), targetBackground = RGB(254, 3, 77);
    const std::vector<uint32_t> table = {PixelFromColor(A), PixelFromColor(B), PixelFromColor(C),
                                         PixelFromColor(D)};
    using F = PixelFormat;
    // F is the format enum here and hides the colour F above. Five pairs, four raster operations
    // and seven rectangles make 140 transfers.
    const std::pair<F, F> formats[] = {{F::Monochrome, F::Monochrome},
                                       {F::Rgb32, F::Monochrome},
                                       {F::Monochrome, F::Rgb32},
                                       {F::Rgb32, F::Rgb32},
                                       {F::Indexed8, F::Rgb32}};
    const uint32_t rops[] = {SRCCOPY, SRCAND, SRCPAINT, NOTSRCCOPY};
    // Each rectangle has to lie inside the 37x3 bitmaps on both sides, because the expected values
    // are read without clipping. For example, source column 7 plus width 30 ends exactly at 37.
    struct Geometry {
        int x, y, width, height, sourceX, sourceY;
    } geometries[] = {
        {0, 0, 37, 3, 0, 0},  // whole rows, the last byte partial
        {3, 1, 13, 2, 5, 0},  // both on other bit boundaries
        {8, 0, 16, 3, 0, 0},  // whole bytes
        {11, 2, 2, 1, 3, 1},  // inside one byte
        {2, 0, 30, 2, 7, 1},  // source to the right
        {7, 1, 1, 1, 36, 2},  // a single pixel, the source's last
        {5, 0, 4, 1, 0, 0},   // the source's first pixels into the middle of a byte
    };
    const int width = 37, height = 3;
    for (const auto& [sourceFormat, targetFormat] : formats) {
        for (const uint32_t rop : rops) {
            for (const Geometry& g : geometries) {
                SCOPED_TRACE(testing::Message()
                             << "formats " << int(sourceFormat) << "->" << int(targetFormat)
                             << " rop " << std::hex << rop << std::dec << " at " << g.x << ","
                             << g.y << " from " << g.sourceX << "," << g.sourceY);
                BitmapDC source(ScatteredBitmap(
                    sourceFormat, width, height, 1, PixelFromColor(sourceBackground),
                    sourceFormat == F::Indexed8 ? table : std::vector<uint32_t>{}));
                // Called twice for two separate but equal bitmaps: one receives the transfer, the
                // other keeps the old pixels. Seeds 1 and 977 are further apart than the 111
                // pixels, so source and target draw on different values.
                auto targetBitmap = [&] {
                    return ScatteredBitmap(targetFormat, width, height, 977,
                                           PixelFromColor(targetBackground));
                };
                BitmapDC target(targetBitmap());
                const HBITMAP before = targetBitmap();
                SetBkColor(source, sourceBackground);
                SetTextColor(target, targetText);
                SetBkColor(target, targetBackground);
                ASSERT_TRUE(
                    BitBlt(target, g.x, g.y, g.width, g.height, source, g.sourceX, g.sourceY, rop));

                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        uint32_t expected = StoredValue(before, x, y);
                        if (x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height) {
                            uint32_t s = StoredValue(source.Bitmap(), x - g.x + g.sourceX,
                                                     y - g.y + g.sourceY);
                            // The source is brought to the target's form before the raster
                            // operation: indexes become colours, colours become mask bits by
                            // comparison with the source background, and mask bits become the
                            // target's background or text colour.
                            if (sourceFormat == F::Indexed8) s = table[s];
                            if (targetFormat == F::Monochrome && sourceFormat == F::Rgb32) {
                                s = s == PixelFromColor(sourceBackground) ? 1 : 0;
                            } else if (targetFormat == F::Rgb32 && sourceFormat == F::Monochrome) {
                                s = PixelFromColor(s ? targetBackground : targetText);
                            }
                            // The pattern operand is 0, as none of the four operations uses it.
                            // Masking drops bits beyond the pixel: NOTSRCCOPY of mask bit 1 gives
                            // 0xFFFFFFFE, and & 1 leaves 0.
                            expected = EvaluateRop3(Rop3Index(rop), 0, s, expected) &
                                       (targetFormat == F::Monochrome ? 1u : 0xFFFFFFu);
                        }
                        ASSERT_EQ(StoredValue(target.Bitmap(), x, y), expected)
                            << "pixel " << x << "," << y;
                    }
                }
            }
        }
    }
}

}  // namespace blit_test
