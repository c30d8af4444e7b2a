// Block transfers between formats, stretching and the limits of source and destination.

#include <gtest/gtest.h>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"

namespace {
const TColor A = RGB(10, 20, 30), B = RGB(40, 50, 60), C = RGB(70, 80, 90), D = RGB(1, 2, 3);
const TColor E = RGB(5, 6, 7), F = RGB(8, 9, 10);
const TColor W = clWhite, K = clBlack;
}  // namespace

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
    BitmapDC source(MakeRgbBitmap(3, 1, {RGB(250, 10, 10), RGB(20, 20, 20), RGB(230, 230, 230)}));
    ASSERT_TRUE(BitBlt(target, 0, 0, 3, 1, source, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 3, 1), (std::vector<TColor>{RGB(200, 0, 0), K, W}));
    EXPECT_EQ(GetNearestColor(target, RGB(190, 30, 0)), RGB(200, 0, 0));
}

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
    for (int mode : {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE}) {
        for (const Case& c : cases) {
            BitmapDC source(row);
            BitmapDC target(CreateFormatBitmap(PixelFormat::Rgb32, c.width, 2));
            SetStretchBltMode(target, mode);
            ASSERT_TRUE(StretchBlt(target, 0, 0, c.width, 2, source, 0, 0, c.sourceWidth, 1, SRCCOPY));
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
    ASSERT_TRUE(BitBlt(target, 0, 0, 4, 1, source, -1, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 4, 1), (std::vector<TColor>{A, B, D, W}));
}

TEST(Stretch, RefusesMirroringAndIgnoresEmptySizes) {
    BitmapDC source(MakeRgbBitmap(2, 1, {A, B}));
    BitmapDC target(MakeRgbBitmap(2, 1, {W, W}));
    EXPECT_FALSE(StretchBlt(target, 2, 0, -2, 1, source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_FALSE(StretchBlt(target, 0, 0, 2, 1, source, 2, 0, -2, 1, SRCCOPY));
    EXPECT_TRUE(StretchBlt(target, 0, 0, 0, 1, source, 0, 0, 2, 1, SRCCOPY));
    EXPECT_TRUE(StretchBlt(target, 0, 0, 2, 1, source, 0, 0, 2, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 2, 1), (std::vector<TColor>{W, W}));
    // Far-off coordinates neither overflow nor draw.
    EXPECT_TRUE(BitBlt(target, INT32_MAX - 1, 0, INT32_MAX, 1, source, 0, 0, SRCCOPY));
    EXPECT_TRUE(StretchBlt(target, 0, 0, 2, 1, source, INT32_MIN, 0, INT32_MAX, 1, SRCCOPY));
    EXPECT_EQ(ReadPixels(target, 2, 1), (std::vector<TColor>{W, W}));
}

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
