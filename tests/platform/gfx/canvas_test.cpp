// TCanvas: binding to a context, change notifications, and caption text through Pango.

#include <gtest/gtest.h>

#include "gfx_test_support.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/window_surface.h"

namespace canvas_test {

// Drives a TCanvas on a bitmap, a memory context or a window surface and judges it by the pixels
// read back afterwards. Text is not compared glyph by glyph: SetCaptionFont fixes the font,
// ChangedArea finds the box around whatever is no longer white, and IsDark counts the solid pixels
// in it. This works because a new TBitmap and a new window surface start out white. The
// notification test instead records events and looks at a pixel inside the handlers.
bool IsDark(TColor color) {
    return color != CLR_INVALID && RedOf(color) < 128 && GreenOf(color) < 128 &&
           BlueOf(color) < 128;
}

// The smallest rectangle around the pixels of a w x h area that are not white; empty if none.
TRect ChangedArea(HDC dc, int width, int height) {
    TRect area;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A pixel outside the clip reads as CLR_INVALID, which is not white and would count as
            // changed. Callers must therefore remove the clip and reset the origin first.
            if (GetPixel(dc, x, y) != clWhite) area = UnionRect(area, Bounds(x, y, 1, 1));
        }
    }
    return area;
}

void SetCaptionFont(TCanvas& canvas) {
    canvas.SetFontName("MS Sans Serif");
    // A negative height asks for the height of the characters without the extra leading of the
    // line, here 11 pixels. The text box can then be no lower than 11.
    canvas.SetFontHeight(-11);
    canvas.SetFontColor(clBtnText);
}


TEST(TCanvas, DrawsOnlyOnABoundContext) {
    TCanvas canvas;
    EXPECT_FALSE(canvas.HandleAllocated());
    try {
        canvas.FillRect(Rect(0, 0, 1, 1));
        ADD_FAILURE() << "drawing without a context must fail";
    } catch (const EInvalidOperation& failure) {
        EXPECT_STREQ(failure.what(), "Canvas does not allow drawing");
    }
    // The new bitmap starts black. The rectangle below runs from x = 1 up to but not including 2,
    // so the left pixel must stay black.
    BitmapDC dc(CreateFormatBitmap(PixelFormat::Rgb32, 2, 1));
    canvas.SetHandle(dc);
    canvas.SetBrushColor(clBlue);
    canvas.FillRect(Rect(1, 0, 2, 1));
    EXPECT_EQ(ReadPixels(dc, 2, 1), (std::vector<TColor>{clBlack, clBlue}));
    // Setting null unbinds the canvas again, after which even asking for the handle throws.
    canvas.SetHandle(nullptr);
    EXPECT_THROW(canvas.Handle(), EInvalidOperation);
}

TEST(TCanvas, AnnouncesEachDrawingCallBeforeAndAfter) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    TCanvas& canvas = *bitmap.Canvas();
    std::vector<std::string> events;
    // The handlers tell before from after by the pixel's colour: white is the old state, anything
    // else the new one. They read through the same canvas, which works only because reading raises
    // no events itself.
    canvas.SetOnChanging([&](TObject* sender) {
        EXPECT_EQ(sender, &canvas);
        events.push_back(canvas.Pixel(0, 0) == clWhite ? "changing, old pixel"
                                                       : "changing, new pixel");
    });
    canvas.SetOnChange([&](TObject*) {
        events.push_back(canvas.Pixel(0, 0) == clWhite ? "changed, old pixel"
                                                       : "changed, new pixel");
    });
    // Choosing a pen colour and moving the pen announce nothing; the two events recorded come from
    // LineTo alone. The line leaves out its end point, so it paints just (0, 0), yet the pen ends
    // at (1, 0).
    canvas.SetPenColor(clRed);
    canvas.MoveTo(0, 0);
    canvas.LineTo(1, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"changing, old pixel", "changed, new pixel"}));
    EXPECT_EQ(canvas.PenPos(), (TPoint{1, 0}));
    // Reading draws nothing and announces nothing.
    canvas.Pixel(0, 0);
    canvas.TextExtent("x");
    EXPECT_EQ(events.size(), 2u);
}

TEST(TCanvas, CopiesRectanglesWithItsCopyMode) {
    TBitmap source, target;
    source.SetSize(2, 1);
    source.Canvas()->SetPixel(1, 0, clBlue);
    target.SetSize(4, 1);
    target.Canvas()->SetBrushColor(clRed);
    target.Canvas()->FillRect(Rect(0, 0, 4, 1));
    target.Canvas()->SetCopyMode(SRCAND);
    // The source row is white, blue and is stretched to white, white, blue, blue. ANDed with red,
    // white leaves red and blue leaves black.
    target.Canvas()->CopyRect(Rect(0, 0, 4, 1), *source.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(ReadPixels(target.Canvas()->Handle(), 4, 1),
              (std::vector<TColor>{clRed, clRed, clBlack, clBlack}));
}

TEST(CanvasText, DrawsDarkGlyphPixelsInsideTheTextBoxOnly) {
    TBitmap bitmap;
    bitmap.SetSize(120, 40);
    TCanvas& canvas = *bitmap.Canvas();
    SetCaptionFont(canvas);
    const TSize extent = canvas.TextExtent("UNDO");
    // The limits are loose because the exact width and height depend on the font Pango finds for
    // the name.
    EXPECT_GT(extent.cx, 10);
    EXPECT_GE(extent.cy, 11);
    EXPECT_LT(extent.cy, 40);
    canvas.TextOut(30, 10, "UNDO");
    const TRect changed = ChangedArea(canvas.Handle(), 120, 40);
    ASSERT_FALSE(changed.IsEmpty());
    TRect inside;
    IntersectRect(inside, changed, Bounds(30, 10, extent.cx, extent.cy));
    // If cutting the changed area to the text box leaves it as it was, no pixel was drawn outside
    // the box.
    EXPECT_EQ(inside, changed);
    int dark = 0;
    for (int y = changed.Top; y < changed.Bottom; ++y) {
        for (int x = changed.Left; x < changed.Right; ++x) dark += IsDark(canvas.Pixel(x, y));
    }
    EXPECT_GT(dark, 20);
}

TEST(CanvasText, RespectsTheClipTheOriginAndTheColour) {
    TBitmap bitmap;
    bitmap.SetSize(120, 40);
    TCanvas& canvas = *bitmap.Canvas();
    SetCaptionFont(canvas);
    canvas.SetFontColor(clRed);
    // Clipped to a rectangle that cuts the text in two.
    canvas.TextRect(Rect(0, 0, 40, 40), 30, 10, "REDO");
    const TRect changed = ChangedArea(canvas.Handle(), 120, 40);
    ASSERT_FALSE(changed.IsEmpty());
    EXPECT_LE(changed.Right, 40);
    for (int y = changed.Top; y < changed.Bottom; ++y) {
        for (int x = changed.Left; x < changed.Right; ++x) {
            const TColor color = canvas.Pixel(x, y);
            EXPECT_EQ(RedOf(color), 255) << x << "," << y;  // red over white keeps full red
        }
    }

    // Through a window context with its origin moved and a clip: only inside the clip.
    WindowSurface surface(120, 40);
    // The clip is taken at the moved origin, so it covers (50, 5) to (110, 35) on the surface. The
    // text starts at -5, which is x = 45, so its first pixels fall to the left of the clip.
    WindowDC dc(&surface);
    SetViewportOrgEx(dc, 50, 5);
    IntersectClipRect(dc, 0, 0, 60, 30);
    TCanvas bound;
    bound.SetHandle(dc);
    SetCaptionFont(bound);
    bound.TextOut(-5, 0, "UNDO REDO UNDO REDO");
    // Back to surface coordinates without a clip, so that the scan also sees pixels drawn outside
    // the clipped area.
    SetViewportOrgEx(dc, 0, 0);
    RemoveClipRect(dc);
    const TRect onSurface = ChangedArea(dc, 120, 40);
    ASSERT_FALSE(onSurface.IsEmpty());
    EXPECT_GE(onSurface.Left, 50);
    EXPECT_LE(onSurface.Right, 110);
    EXPECT_GE(onSurface.Top, 5);
}

TEST(CanvasText, WorksOnMonochromeBitmapsAndWithBrokenText) {
    TBitmap bitmap;
    bitmap.SetMonochrome(true);
    bitmap.SetSize(60, 20);
    TCanvas& canvas = *bitmap.Canvas();
    SetCaptionFont(canvas);
    // The bytes FF and C0 do not occur in valid UTF-8. The literal is split because D is a hex
    // digit and would otherwise be read as part of the escape.
    canvas.TextOut(2, 2, std::string("UN\xFF\xC0") + "DO");
    EXPECT_FALSE(ChangedArea(canvas.Handle(), 60, 20).IsEmpty());
    canvas.TextOut(0, 0, "");
    EXPECT_EQ(canvas.TextExtent("").cx, 0);
}

}  // namespace canvas_test
