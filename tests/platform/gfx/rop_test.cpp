// Raster operations: every one of the 256 codes against its truth table, on monochrome and on
// 32-bit pixels, and the named codes against their meaning.

#include <gtest/gtest.h>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"

namespace rop_test {

// The truth table: the result for (p, s, d) is bit 4p + 2s + d of the index.
int TruthTable(int index, int p, int s, int d) { return index >> (4 * p + 2 * s + d) & 1; }

// Looks up the truth table once for each of the 24 colour bits, taking one bit from each operand.
// With index 0x88, a bit where p is 0 and s and d are 1 reads table bit 3, which is set. The top
// byte of a pixel is no colour and stays 0.
uint32_t ExpectedBitwise(int index, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t result = 0;
    for (int bit = 0; bit < 24; ++bit) {
        result |= static_cast<uint32_t>(TruthTable(index, p >> bit & 1, s >> bit & 1, d >> bit & 1))
                  << bit;
    }
    return result;
}


TEST(RasterOperation, EveryCodeFollowsItsTruthTableOnMonochromePixels) {
    // The four pixels hold the (source, destination) pairs 00, 01, 10, 11; the brush gives P.
    for (int index = 0; index < 256; ++index) {
        for (int p = 0; p < 2; ++p) {
            BitmapDC source(MakePackedBitmap(PixelFormat::Monochrome, 4, 1, {0, 0, 1, 1}));
            BitmapDC target(MakePackedBitmap(PixelFormat::Monochrome, 4, 1, {0, 1, 0, 1}));
            SetDCBrushColor(target, p ? clWhite : clBlack);
            // The table index sits in bits 16 to 23 of an operation code. The low word is left at
            // 0, so the blit has to work from the index alone.
            ASSERT_TRUE(
                BitBlt(target, 0, 0, 4, 1, source, 0, 0, static_cast<uint32_t>(index) << 16));
            for (int i = 0; i < 4; ++i) {
                // The pixel number spells out its operands: pixel 2 is binary 10, source 1 and
                // destination 0, as set up in the two bitmaps above.
                const TColor expected = TruthTable(index, p, i >> 1, i & 1) ? clWhite : clBlack;
                EXPECT_EQ(GetPixel(target, i, 0), expected)
                    << "index " << index << " p " << p << " pixel " << i;
            }
        }
    }
}

TEST(RasterOperation, EveryCodeWorksBitwiseOnDisplayPixels) {
    // The green bytes F0, CC and AA together hold all eight combinations of p, s and d, one per
    // bit. The green byte of the result therefore equals the index, so a wrong table entry cannot
    // go unnoticed.
    const TColor pattern = RGB(0xA5, 0xF0, 0x12);
    const TColor sourceColor = RGB(0x5A, 0xCC, 0xC3);
    const TColor targetColor = RGB(0x0F, 0xAA, 0x96);
    for (int index = 0; index < 256; ++index) {
        BitmapDC source(MakeRgbBitmap(2, 1, {sourceColor, sourceColor}));
        BitmapDC target(MakeRgbBitmap(2, 1, {targetColor, targetColor}));
        SetDCBrushColor(target, pattern);
        ASSERT_TRUE(BitBlt(target, 0, 0, 2, 1, source, 0, 0, static_cast<uint32_t>(index) << 16));
        const uint32_t expected =
            ExpectedBitwise(index, PixelFromColor(pattern), PixelFromColor(sourceColor),
                            PixelFromColor(targetColor));
        EXPECT_EQ(GetPixel(target, 1, 0), ColorFromPixel(expected)) << "index " << index;
        // The evaluation works on all 32 bits and may set the top byte, as index 0xFF does. The
        // expected value has only the 24 colour bits, so the rest is masked off.
        EXPECT_EQ(EvaluateRop3(static_cast<uint8_t>(index), PixelFromColor(pattern),
                               PixelFromColor(sourceColor), PixelFromColor(targetColor)) &
                      0xFFFFFF,
                  expected);
    }
}

TEST(RasterOperation, NamedCodesMeanWhatTheirNamesSay) {
    // Bit n of these bytes is the operand's value in row n of the truth table. Applying an
    // operation to them gives its index: SRCAND is 0xCC & 0xAA = 0x88.
    const uint32_t p = 0xF0, s = 0xCC, d = 0xAA;
    struct Case {
        uint32_t rop;
        uint32_t meaning;
    };
    const Case cases[] = {
        {SRCCOPY, s},         {SRCPAINT, s | d}, {SRCAND, s & d},         {SRCINVERT, s ^ d},
        {SRCERASE, s & ~d},   {NOTSRCCOPY, ~s},  {NOTSRCERASE, ~(s | d)}, {MERGECOPY, p & s},
        {MERGEPAINT, ~s | d}, {PATCOPY, p},      {PATPAINT, p | ~s | d},  {PATINVERT, p ^ d},
        {DSTINVERT, ~d},      {BLACKNESS, 0},    {WHITENESS, 0xFF},
    };
    for (const Case& c : cases) {
        // The mask is needed because the complement sets the upper bits as well: ~0xCC is
        // 0xFFFFFF33, and only 0x33 is the index.
        EXPECT_EQ(Rop3Index(c.rop), c.meaning & 0xFF) << std::hex << c.rop;
        EXPECT_EQ(EvaluateRop3(Rop3Index(c.rop), p, s, d) & 0xFF, c.meaning & 0xFF)
            << std::hex << c.rop;
    }
}

TEST(RasterOperation, KnowsWhichOperandsItReads) {
    for (int index = 0; index < 256; ++index) {
        bool source = false, pattern = false, target = false;
        for (int a = 0; a < 2; ++a) {
            for (int b = 0; b < 2; ++b) {
                // An operand is read if changing it alone changes the result for at least one
                // setting of the other two. For SRCAND, index 0x88, changing p makes no
                // difference, so the pattern does not count as read.
                source |= TruthTable(index, a, 0, b) != TruthTable(index, a, 1, b);
                pattern |= TruthTable(index, 0, a, b) != TruthTable(index, 1, a, b);
                target |= TruthTable(index, a, b, 0) != TruthTable(index, a, b, 1);
            }
        }
        const auto code = static_cast<uint8_t>(index);
        EXPECT_EQ(RopUsesSource(code), source) << index;
        EXPECT_EQ(RopUsesPattern(code), pattern) << index;
        EXPECT_EQ(RopUsesDestination(code), target) << index;
    }
}

TEST(RasterOperation, OperationsWithoutSourceNeedNone) {
    BitmapDC target(MakeRgbBitmap(2, 1, {clRed, clRed}));
    SetDCBrushColor(target, clBlue);
    EXPECT_TRUE(PatBlt(target, 0, 0, 1, 1, PATCOPY));
    // Inverting red gives (0, 255, 255). The missing source is accepted because this operation
    // does not read one.
    EXPECT_TRUE(BitBlt(target, 1, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
    EXPECT_EQ(ReadPixels(target, 2, 1), (std::vector<TColor>{clBlue, RGB(0, 255, 255)}));
    // An operation that reads the source fails without one and changes nothing.
    EXPECT_FALSE(BitBlt(target, 0, 0, 2, 1, nullptr, 0, 0, SRCCOPY));
    // PatBlt has no source to offer, so an operation that needs one is refused here too. The first
    // pixel must still be the blue painted above.
    EXPECT_FALSE(PatBlt(target, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(target, 0, 0), clBlue);
}

}  // namespace rop_test
