// The colour-keyed stretch blit built from masks and AND/OR transfers: key pixels must show the
// destination, all others the source.

#include <gtest/gtest.h>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/color_key_blit.h"
#include "platform/gfx/window_surface.h"

namespace color_key_test {

// Draws small pictures with holes in the key colour over a known background and checks that the
// holes show the background. Picture gives a 4 x 4 source; Background gives the colour at a point,
// and is used both to paint the destination and to work out what should remain of it. The other
// tests use single rows to cover an indexed source with a palette and a monochrome one, and a
// window to cover origin and clip. The picture colours differ from each other, from the key and
// from both background colours, so a mix-up shows.
const TColor Key = RGB(0, 128, 128);
const TColor A = RGB(200, 10, 10), B = RGB(10, 200, 10), C = RGB(10, 10, 200);

// The 4 x 4 picture, and the background it is drawn over (a checkerboard of grey and white).
HBITMAP Picture() {
    return MakeRgbBitmap(4, 4,
                         {A, Key, Key, B,  //
                          Key, A, B, Key,  //
                          C, Key, Key, C,  //
                          A, A, Key, B});
}
TColor Background(int x, int y) { return (x + y) % 2 ? RGB(128, 128, 128) : clWhite; }

HBITMAP BackgroundBitmap(int width, int height) {
    HBITMAP bitmap = CreateFormatBitmap(PixelFormat::Rgb32, width, height);
    BitmapDC dc(bitmap);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) SetPixel(dc, x, y, Background(x, y));
    }
    return bitmap;
}


TEST(ColorKeyStretchBlt, KeyPixelsShowTheDestinationOthersTheSource) {
    struct Case {
        int size;  // the destination rectangle is size x size at (1, 1)
    } cases[] = {{4}, {8}, {3}};
    for (const Case& c : cases) {
        BitmapDC source(Picture());
        // One pixel larger on each side than the picture, so writing past the destination
        // rectangle is caught too.
        BitmapDC dest(BackgroundBitmap(c.size + 2, c.size + 2));
        ColorKeyStretchBlt(dest, 1, 1, c.size, c.size, source, 0, 0, 4, 4, nullptr, Key);
        for (int y = 0; y < c.size + 2; ++y) {
            for (int x = 0; x < c.size + 2; ++x) {
                TColor expected = Background(x, y);
                if (x >= 1 && x <= c.size && y >= 1 && y <= c.size) {
                    // The source pixel is the one under the centre of the destination pixel. For
                    // size 3, columns 0, 1, 2 take source columns 4/6 = 0, 12/6 = 2 and 20/6 = 3,
                    // so column 1 is skipped; for size 8 each column is used twice.
                    const TColor picture = GetPixel(source, (2 * (x - 1) + 1) * 4 / (2 * c.size),
                                                    (2 * (y - 1) + 1) * 4 / (2 * c.size));
                    if (picture != Key) expected = picture;
                }
                EXPECT_EQ(GetPixel(dest, x, y), expected)
                    << "size " << c.size << " at " << x << "," << y;
            }
        }
    }
}

TEST(ColorKeyStretchBlt, ComparesColoursNotIndices) {
    // Entries 1 and 3 hold the key colour; both are left out.
    const std::vector<uint32_t> table = {PixelFromColor(A), PixelFromColor(Key), PixelFromColor(B),
                                         PixelFromColor(Key)};
    BitmapDC source(MakePackedBitmap(PixelFormat::Indexed8, 4, 1, {0, 1, 2, 3}, table));
    BitmapDC dest(MakeRgbBitmap(4, 1, {clWhite, clWhite, clWhite, clWhite}));
    // The palette passed in has only two entries, while the bitmap's own table has four. B must
    // still come out at index 2.
    const PALETTEENTRY entries[] = {{200, 10, 10, 0}, {0, 128, 128, 0}};
    ColorKeyStretchBlt(dest, 0, 0, 4, 1, source, 0, 0, 4, 1, CreatePalette(entries), Key);
    EXPECT_EQ(ReadPixels(dest, 4, 1), (std::vector<TColor>{A, clWhite, B, clWhite}));
    EXPECT_EQ(SelectPalette(dest, nullptr, true), nullptr);  // the palettes were selected back
}

TEST(ColorKeyStretchBlt, AMonochromePictureKeyedOnWhite) {
    // Set bits are white and clear bits black. Keyed on white, only the middle pixel is drawn, in
    // black, between the untouched A and C.
    BitmapDC source(MakePackedBitmap(PixelFormat::Monochrome, 3, 1, {1, 0, 1}));
    BitmapDC dest(MakeRgbBitmap(3, 1, {A, B, C}));
    ColorKeyStretchBlt(dest, 0, 0, 3, 1, source, 0, 0, 3, 1, nullptr, clWhite);
    EXPECT_EQ(ReadPixels(dest, 3, 1), (std::vector<TColor>{A, clBlack, C}));
}

TEST(ColorKeyStretchBlt, OntoAWindowThroughOriginAndClip) {
    WindowSurface surface(8, 8);
    BitmapDC source(Picture());
    {
        WindowDC dc(&surface);
        // The clip has to come before the origin. After the move, the same numbers would mean (4,
        // 4) to (6, 10) on the surface.
        IntersectClipRect(dc, 2, 2, 4, 8);  // parent coordinates
        SetViewportOrgEx(dc, 2, 2);         // the control's corner becomes (0, 0)
        ColorKeyStretchBlt(dc, 0, 0, 4, 4, source, 0, 0, 4, 4, nullptr, Key);
    }
    // The picture would cover (2, 2) to (6, 6), but the clip ends at x = 4, so only the clipped
    // part counts as dirty.
    EXPECT_EQ(surface.TakeDirtyRect(), Rect(2, 2, 4, 6));
    WindowDC dc(&surface);
    EXPECT_EQ(ReadPixels(dc, 8, 3),
              (std::vector<TColor>{
                  clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite,  //
                  clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite, clWhite,  //
                  clWhite, clWhite, A,       clWhite, clWhite, clWhite, clWhite, clWhite}));
    // Surface point (3, 3) is picture point (1, 1), and (2, 4) is (0, 2).
    EXPECT_EQ(GetPixel(dc, 3, 3), A);
    EXPECT_EQ(GetPixel(dc, 4, 3), clWhite);  // clipped away: B stays out
    EXPECT_EQ(GetPixel(dc, 2, 4), C);
}

}  // namespace color_key_test
