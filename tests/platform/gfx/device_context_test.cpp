// Device context state: bitmaps selected, origin, clipping, saved states, colours, pixels,
// fills and lines, and the limits on bitmap sizes.

#include <gtest/gtest.h>

#include <climits>

#include "gfx_test_support.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/window_surface.h"

namespace device_context_test {
// Changes the state of a context and checks it by return values, by the clip box and by pixels
// read back. Setters return the value they replace, so one call often both makes a change and
// checks what was there before. Origin and clip act on reading as well as drawing, which is why
// tests reset them before comparing a whole bitmap. The last tests cover bitmap sizes at and
// beyond the limits and calls on a null context.
const TColor W = clWhite, R = clRed, U = clBlue;

TEST(MemoryDC, StartsWithAOnePixelMonochromeBitmapAndCompatibleBitmapsFollowIt) {
    ScopedMemoryDC dc;
    const HBITMAP initial = GetCurrentBitmap(dc);
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->Format(), PixelFormat::Monochrome);
    EXPECT_EQ(initial->Width(), 1);
    // A compatible bitmap takes its format from the bitmap selected at the moment, so a fresh
    // memory context gives a monochrome one. Once a display bitmap is selected, the same call
    // gives 32 bits.
    EXPECT_EQ(CreateCompatibleBitmap(dc, 3, 2)->Format(), PixelFormat::Monochrome);

    WindowDC screen(nullptr);
    const HBITMAP display = CreateCompatibleBitmap(screen, 3, 2);
    EXPECT_EQ(display->Format(), PixelFormat::Rgb32);
    EXPECT_EQ(SelectObject(dc, display), initial);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 1, 1)->Format(), PixelFormat::Rgb32);
    EXPECT_EQ(SelectObject(dc, initial), display);
    // Nothing else can be selected into a window or screen context.
    EXPECT_EQ(SelectObject(screen, display), nullptr);
    // Null is refused and the selection stays as it was.
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_EQ(GetCurrentBitmap(dc), initial);
}

TEST(MemoryDC, DeletingABitmapHandleLeavesTheSelectedPixelsAlive) {
    ScopedMemoryDC dc;
    HBITMAP bitmap = MakeRgbBitmap(1, 1, {R});
    ScopedSelectObject select(dc, bitmap);
    // Deleting clears this variable only. The context holds its own handle to the bitmap, which
    // keeps the pixels readable.
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), R);
}

TEST(DCState, OriginClipAndSavedStatesCombine) {
    BitmapDC dc(CreateFormatBitmap(PixelFormat::Rgb32, 6, 5));
    FillRect(dc, Rect(0, 0, 6, 5), W);
    SetViewportOrgEx(dc, 2, 1);
    // Clip rectangles are taken at the origin of the moment and only ever narrow.
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 3, 3), SIMPLEREGION);  // device (2,1)-(5,4)
    // The result is the number of the saved state, counted from 1; RestoreDC takes it back, or -1
    // for the latest.
    EXPECT_EQ(SaveDC(dc), 1);
    TPoint previous;
    OffsetViewportOrgEx(dc, 1, 1, &previous);
    EXPECT_EQ(previous, (TPoint{2, 1}));
    // The origin is now (3, 2). The 10 x 10 rectangle reaches to (13, 12), but the earlier clip
    // still ends it at (5, 4).
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 10, 10), SIMPLEREGION);  // device (3,2)-(5,4)
    TRect box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The box is given relative to the origin: device (3, 2) to (5, 4) reads as (0, 0) to (2, 2).
    EXPECT_EQ(box, Rect(0, 0, 2, 2));
    FillRect(dc, Rect(-10, -10, 100, 100), R);
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, Rect(0, 0, 3, 3));
    // The restored origin (2, 1) puts this column at device x = 2, and the restored clip cuts its
    // height of 100 to device rows 1 to 3.
    FillRect(dc, Rect(0, 0, 1, 100), U);

    SetViewportOrgEx(dc, 0, 0);
    RemoveClipRect(dc);
    EXPECT_EQ(ReadPixels(dc, 6, 5), (std::vector<TColor>{W, W, W, W, W, W,  //
                                                         W, W, U, W, W, W,  //
                                                         W, W, U, R, R, W,  //
                                                         W, W, U, R, R, W,  //
                                                         W, W, W, W, W, W}));
    // Right and bottom lie before left and top, so the rectangle is empty and leaves nothing to
    // draw on.
    EXPECT_EQ(IntersectClipRect(dc, 4, 4, 2, 2), NULLREGION);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);  // nothing is drawable now
    EXPECT_FALSE(RestoreDC(dc, 1));              // the only saved state is gone
}

TEST(DCState, SavedStatesIncludeColoursModesAndTheSelectedBitmap) {
    ScopedMemoryDC dc;
    const HBITMAP initial = GetCurrentBitmap(dc);
    SetTextColor(dc, R);
    const int level = SaveDC(dc);
    // From here on the colours, the mode and the bitmap differ from the saved state. The values
    // returned below also show the defaults: white background and BLACKONWHITE.
    SelectObject(dc, MakeRgbBitmap(1, 1, {U}));
    EXPECT_EQ(SetTextColor(dc, U), R);
    EXPECT_EQ(SetBkColor(dc, R), W);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SaveDC(dc), level + 1);
    EXPECT_TRUE(RestoreDC(dc, level));  // pops both
    EXPECT_EQ(GetCurrentBitmap(dc), initial);
    EXPECT_EQ(GetTextColor(dc), R);
    EXPECT_EQ(GetBkColor(dc), W);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // Going back to the first level also dropped the second, so there is no state left to restore.
    EXPECT_FALSE(RestoreDC(dc, -1));
}

TEST(DCState, ModesAndPalettesAcceptOnlyWhatExists) {
    ScopedMemoryDC dc;
    EXPECT_EQ(SetStretchBltMode(dc, 9), 0);
    // The mode returned is still BLACKONWHITE, which shows that the refused call above changed
    // nothing.
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(dc, 2), 0);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);

    const PALETTEENTRY entries[] = {{255, 0, 0, 0}, {0, 0, 255, 0}};
    const HPALETTE palette = CreatePalette(entries);
    {
        // Puts back the earlier selection, here none, at the end of the block. The call after the
        // block gets null for that reason.
        ScopedSelectPalette select(dc, palette, false);
        EXPECT_EQ(SelectPalette(dc, palette, true), palette);
        EXPECT_EQ(RealizePalette(dc), 0u);
    }
    EXPECT_EQ(SelectPalette(dc, nullptr, false), nullptr);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 2u);
    PALETTEENTRY copied[4] = {};
    // Four entries are asked for from index 1, but only one is left. The count returned is what
    // was copied, and it lands at the start of the buffer.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, copied), 1u);
    EXPECT_EQ(copied[0].peBlue, 255);
    EXPECT_EQ(GetPaletteEntries(nullptr, 0, 4, copied), 0u);
}

TEST(DCState, NearestColourDependsOnTheSurface) {
    BitmapDC display(CreateFormatBitmap(PixelFormat::Rgb32, 1, 1));
    EXPECT_EQ(GetNearestColor(display, clBtnFace), RGB(240, 240, 240));
    EXPECT_EQ(GetNearestColor(display, PaletteRelative(RGB(1, 2, 3))), RGB(1, 2, 3));
    BitmapDC mono(CreateBitmap(1, 1));
    EXPECT_EQ(GetNearestColor(mono, RGB(200, 190, 180)), clWhite);
    // One bright channel is not enough for white: blue is 200 here, but the colour as a whole is
    // dark.
    EXPECT_EQ(GetNearestColor(mono, RGB(90, 20, 200)), clBlack);
}

TEST(Drawing, PixelsFramesAndLinesStayInsideTheClip) {
    BitmapDC dc(CreateFormatBitmap(PixelFormat::Rgb32, 5, 4));
    FillRect(dc, Rect(0, 0, 5, 4), W);
    EXPECT_EQ(SetPixel(dc, 4, 3, PaletteRelative(R)), R);
    EXPECT_EQ(SetPixel(dc, 5, 0, R), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
    // The frame is one pixel wide and lies inside the rectangle, whose right and bottom edges are
    // left out: columns 0 to 3, rows 0 to 2.
    FrameRect(dc, Rect(0, 0, 4, 3), U);
    EXPECT_EQ(ReadPixels(dc, 5, 4), (std::vector<TColor>{U, U, U, U, W,  //
                                                         U, W, W, U, W,  //
                                                         U, U, U, U, W,  //
                                                         W, W, W, W, R}));
    FillRect(dc, Rect(0, 0, 5, 4), W);
    IntersectClipRect(dc, 0, 0, 4, 4);
    DrawLine(dc, 0, 0, 3, 3, R);   // diagonal, end point left out
    DrawLine(dc, 1, 3, 10, 3, U);  // runs out of the clip
    DrawLine(dc, 4, 0, 4, 3, U);   // outside the clip entirely
    RemoveClipRect(dc);
    EXPECT_EQ(ReadPixels(dc, 5, 4), (std::vector<TColor>{R, W, W, W, W,  //
                                                         W, R, W, W, W,  //
                                                         W, W, R, W, W,  //
                                                         W, U, U, U, W}));
}

TEST(BitmapSize, ZeroIsAllowedAndTooLargeFailsCleanly) {
    EXPECT_EQ(CreateBitmap(0, 5)->Width(), 0);
    EXPECT_EQ(CreateFormatBitmap(PixelFormat::Rgb32, 7, 0)->Height(), 0);
    EXPECT_THROW(CreateBitmap(-1, 1), EInvalidGraphicOperation);
    EXPECT_THROW(CreateBitmap(1, 1, 1, 8), EInvalidGraphicOperation);
    ScopedMemoryDC mono;
    WindowDC screen(nullptr);
    EXPECT_THROW(CreateCompatibleBitmap(screen, 100000, 100000), EOutOfMemory);
    // At 4 bytes a pixel this is close to 2^64 bytes, more than a signed 64-bit number holds, so
    // the size check must not overflow either.
    EXPECT_THROW(CreateCompatibleBitmap(screen, INT_MAX, INT_MAX), EOutOfMemory);
    EXPECT_THROW(CreateCompatibleBitmap(mono, INT_MAX, 64), EOutOfMemory);
    // About 4.29 billion bytes, just below 2^32. The size fits an unsigned 32-bit number and still
    // has to be refused.
    EXPECT_THROW(CreateFormatBitmap(PixelFormat::Indexed8, 65535, 65535), EOutOfMemory);
}

// Each call reports failure in its own way: false, 0, null, RGN_ERROR or CLR_INVALID. Colours
// cannot use 0 for this, because 0 is black.
TEST(DCState, ANullContextFailsEveryCallHarmlessly) {
    EXPECT_FALSE(DeleteDC(nullptr));
    EXPECT_EQ(SelectObject(nullptr, CreateBitmap(1, 1)), nullptr);
    EXPECT_FALSE(SetViewportOrgEx(nullptr, 1, 1));
    EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), RGN_ERROR);
    EXPECT_EQ(SaveDC(nullptr), 0);
    EXPECT_FALSE(RestoreDC(nullptr, 1));
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
    EXPECT_FALSE(FillRect(nullptr, Rect(0, 0, 1, 1), 0));
    EXPECT_EQ(GetNearestColor(nullptr, 0), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
}

}  // namespace device_context_test
