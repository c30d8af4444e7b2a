// The window surface: drawing through window contexts from several threads, the rectangle
// waiting to be presented, the present callback, and drawing at whole display scales (blocks,
// text at the device's resolution, reads at the centres of blocks).

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/window_surface.h"

TEST(WindowSurface, ReleasingAWindowDCPresentsWhatItDrew) {
    WindowSurface surface(10, 8);
    int calls = 0;
    std::thread::id caller;
    surface.SetOnPresentNeeded([&] {
        ++calls;
        caller = std::this_thread::get_id();
    });
    {
        WindowDC dc(&surface);
        SetViewportOrgEx(dc, 2, 3);
        IntersectClipRect(dc, 0, 0, 4, 4);
        FillRect(dc, Rect(-5, -5, 2, 1), clRed);  // device (2,3)-(4,4)
        SetPixel(dc, 3, 3, clBlue);               // device (5,6)
        EXPECT_EQ(calls, 0);                      // nothing is presented before the release
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());
    EXPECT_EQ(surface.TakeDirtyRect(), Rect(2, 3, 6, 7));
    EXPECT_TRUE(surface.TakeDirtyRect().IsEmpty());
    surface.WithPixels([](const PixelView& view) {
        EXPECT_EQ(view.width, 10);
        EXPECT_EQ(view.Row(3)[4 * 2 + 2], 0xFF);  // red lies in the third byte
    });

    // A context that draws nothing, or only off the surface, asks for nothing.
    { WindowDC idle(&surface); }
    {
        WindowDC outside(&surface);
        FillRect(outside, Rect(20, 20, 30, 30), clRed);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(surface.TakeDirtyRect().IsEmpty());
}

TEST(WindowSurface, ResizingKeepsTheOverlapAndWhitensTheRest) {
    WindowSurface surface(2, 2);
    {
        WindowDC dc(&surface);
        FillRect(dc, Rect(0, 0, 2, 2), clRed);
    }
    surface.Resize(3, 1);
    EXPECT_EQ(surface.Width(), 3);
    EXPECT_EQ(surface.TakeDirtyRect(), Rect(0, 0, 2, 1));  // clipped to the new size
    uint8_t row[12];
    EXPECT_EQ(surface.CopyRect(Rect(0, 0, 5, 5), row, sizeof row), Rect(0, 0, 3, 1));
    WindowDC dc(&surface);
    EXPECT_EQ(ReadPixels(dc, 3, 1), (std::vector<TColor>{clRed, clRed, clWhite}));
    surface.Resize(-4, 2);
    EXPECT_EQ(surface.Width(), 0);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
}

TEST(WindowSurface, BlitsBetweenAndWithinSurfaces) {
    WindowSurface first(4, 1), second(4, 1);
    WindowDC a(&first), b(&second);
    FillRect(a, Rect(0, 0, 2, 1), clRed);
    ASSERT_TRUE(BitBlt(b, 1, 0, 3, 1, a, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(a, 1, 0, 3, 1, a, 0, 0, SRCCOPY));  // scrolling: one lock, a copy
    EXPECT_EQ(ReadPixels(a, 4, 1), (std::vector<TColor>{clRed, clRed, clRed, clWhite}));
    EXPECT_EQ(ReadPixels(b, 4, 1), (std::vector<TColor>{clWhite, clRed, clRed, clWhite}));
    EXPECT_EQ(ReleaseDC(&second, a), 0);  // not its context: left alone
}

TEST(WindowSurface, ThreadsDrawAndPresentWithoutRaces) {
    WindowSurface surface(64, 32);
    std::atomic<int> presents{0};
    surface.SetOnPresentNeeded([&] { presents.fetch_add(1); });
    constexpr int kRounds = 200;
    auto painter = [&](int left, TColor color) {
        for (int round = 0; round < kRounds; ++round) {
            WindowDC dc(&surface);
            SetViewportOrgEx(dc, left, 0);
            IntersectClipRect(dc, 0, 0, 32, 32);
            FillRect(dc, Rect(0, 0, 64, 32), round % 2 ? color : clBlack);
            TCanvas canvas;  // text is rasterised at whatever scale the surface has then
            canvas.SetHandle(dc);
            canvas.TextOut(0, 0, "UNDO");
            FillRect(dc, Rect(0, 0, 64, 32), color);
        }
    };
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        constexpr int kShownScale = 2;
        std::vector<uint8_t> copy(64 * 32 * 4 * kShownScale * kShownScale);
        for (int turn = 0; !done.load(); ++turn) {
            const TRect dirty = surface.TakeDirtyRect();
            if (!dirty.IsEmpty()) {
                surface.CopyRect(dirty, copy.data(), 64 * 4 * kShownScale, kShownScale);
            }
            surface.Resize(64, 32);
            surface.SetScale(1 + turn % 3);
        }
    });
    std::thread left(painter, 0, clRed), right(painter, 32, clBlue);
    left.join();
    right.join();
    done = true;
    presenter.join();
    EXPECT_EQ(presents.load(), 2 * kRounds);
    WindowDC dc(&surface);
    EXPECT_EQ(GetPixel(dc, 31, 31), clRed);
    EXPECT_EQ(GetPixel(dc, 32, 0), clBlue);
}

namespace window_surface_test {

// The whole surface as a display at scale shows it: 0x00RRGGBB per device pixel, rows of
// width * scale.
std::vector<uint32_t> Shown(const WindowSurface& surface, int scale) {
    const int width = surface.Width() * scale;
    std::vector<uint32_t> shown(static_cast<size_t>(width) * surface.Height() * scale);
    surface.CopyRect(Rect(0, 0, surface.Width(), surface.Height()),
                     reinterpret_cast<uint8_t*>(shown.data()), width * 4, scale);
    for (uint32_t& pixel : shown) pixel &= 0xFFFFFF;
    return shown;
}

bool IsDark(uint32_t p) { return (p >> 16) < 128 && (p >> 8 & 0xFF) < 128 && (p & 0xFF) < 128; }

constexpr int kWidth = 60, kHeight = 24;
// Where the scene's text lies, in logical pixels.
constexpr TRect kTextBox = Rect(18, 4, 58, 22);

void SetCaptionFont(TCanvas& canvas, TColor color) {
    canvas.SetFontName("MS Sans Serif");
    canvas.SetFontHeight(-11);
    canvas.SetFontColor(color);
}

// Every kind of drawing, through an origin and a clip: fills, a frame, lines, single pixels, a
// picture of scale 1 stretched and copied, and text, plain and embossed.
void DrawScene(HDC dc) {
    SetViewportOrgEx(dc, 1, 1);
    IntersectClipRect(dc, -1, -1, kWidth - 2, kHeight - 2);
    FillRect(dc, Rect(-1, -1, kWidth, kHeight), RGB(240, 240, 240));
    FrameRect(dc, Rect(0, 0, 16, 12), clRed);
    DrawLine(dc, 1, 1, 14, 10, clBlue);
    DrawLine(dc, 14, 1, 3, 10, RGB(0, 128, 0));
    SetPixel(dc, 2, 8, RGB(255, 0, 255));
    BitmapDC picture(MakeRgbBitmap(3, 2, {clRed, clLime, clBlue, RGB(255, 255, 0), RGB(0, 255, 255), clBlack}));
    StretchBlt(dc, 0, 13, 7, 5, picture, 0, 0, 3, 2, SRCCOPY);
    BitBlt(dc, 8, 14, 3, 2, picture, 0, 0, SRCCOPY);
    TCanvas canvas;
    canvas.SetHandle(dc);
    SetCaptionFont(canvas, clWhite);
    canvas.TextRect(kTextBox, 21, 5, "UNDO");
    SetCaptionFont(canvas, RGB(160, 160, 160));
    canvas.TextRect(kTextBox, 20, 4, "UNDO");
    SetCaptionFont(canvas, clBlack);
    canvas.TextOut(20, 12, "REDO");
}

struct Comparison {
    int unlike = 0;  // logical pixels outside the text whose block is not the scale-1 pixel
    int fine = 0;    // logical pixels inside it whose block is not one colour
    TRect ink;       // the dark device pixels of the text, relative to the text box
};

// The scene at scale against the scale-1 scene, the text box told apart.
Comparison Compare(const std::vector<uint32_t>& unscaled, const std::vector<uint32_t>& shown,
                   int scale) {
    Comparison result;
    const TRect textOnSurface = OffsetRect(kTextBox, 1, 1);
    const int width = kWidth * scale;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inText = PtInRect(textOnSurface, TPoint{x, y});
            bool block = true, same = true;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    const int deviceX = x * scale + dx, deviceY = y * scale + dy;
                    const uint32_t p = shown[deviceY * width + deviceX];
                    block = block && p == shown[y * scale * width + x * scale];
                    same = same && p == unscaled[y * kWidth + x];
                    if (inText && IsDark(p)) {
                        result.ink = UnionRect(
                            result.ink, Bounds(deviceX - textOnSurface.Left * scale,
                                               deviceY - textOnSurface.Top * scale, 1, 1));
                    }
                }
            }
            if (inText) {
                result.fine += !block;
            } else {
                result.unlike += !same;
            }
        }
    }
    return result;
}

TEST(ScaledWindowSurface, DrawsInBlocksButTextAtTheDeviceResolution) {
    WindowSurface flat(kWidth, kHeight);
    {
        WindowDC dc(&flat);
        DrawScene(dc);
    }
    const std::vector<uint32_t> unscaled = Shown(flat, 1);
    const Comparison itself = Compare(unscaled, unscaled, 1);
    ASSERT_FALSE(itself.ink.IsEmpty()) << "no text at scale 1";

    for (const int scale : {2, 3}) {
        SCOPED_TRACE(scale);
        WindowSurface surface(kWidth, kHeight, scale);
        {
            WindowDC dc(&surface);
            DrawScene(dc);
        }
        EXPECT_EQ(surface.TakeDirtyRect(), Rect(0, 0, kWidth - 1, kHeight - 1))
            << "the dirty rectangle is in logical units";
        const Comparison scaled = Compare(unscaled, Shown(surface, scale), scale);
        EXPECT_EQ(scaled.unlike, 0) << "outside the text every block is the scale-1 pixel";
        EXPECT_GT(scaled.fine, 20) << "the text is finer than blocks";
        // The same text in the same place: its ink within a logical pixel of scale 1's.
        ASSERT_FALSE(scaled.ink.IsEmpty());
        EXPECT_NEAR(scaled.ink.Left, itself.ink.Left * scale, scale);
        EXPECT_NEAR(scaled.ink.Top, itself.ink.Top * scale, scale);
        EXPECT_NEAR(scaled.ink.Right, itself.ink.Right * scale, scale);
        EXPECT_NEAR(scaled.ink.Bottom, itself.ink.Bottom * scale, scale);
    }
}

// Text drawn into a memory context made for a window context, then copied to the window,
// is the text drawn on the window itself, device pixel for device pixel.
TEST(ScaledWindowSurface, AMemoryContextMadeForTheWindowKeepsItsScale) {
    constexpr int kScale = 2;
    WindowSurface direct(40, 16, kScale), copied(40, 16, kScale);
    const auto caption = [](HDC dc) {
        FillRect(dc, Rect(0, 0, 40, 16), RGB(240, 240, 240));
        TCanvas canvas;
        canvas.SetHandle(dc);
        SetCaptionFont(canvas, clBlack);
        canvas.TextOut(3, 1, "REDO");
    };
    {
        WindowDC dc(&direct);
        caption(dc);
    }
    {
        WindowDC dc(&copied);
        ScopedMemoryDC buffer(dc);
        EXPECT_EQ(GetDCScale(buffer), kScale);
        ScopedSelectObject selection(buffer, CreateCompatibleBitmap(dc, 40, 16));
        EXPECT_EQ(GetDCScale(buffer), kScale);
        EXPECT_EQ(GetDCSurfaceSize(buffer), (TSize{40, 16}));
        caption(buffer);
        ASSERT_TRUE(BitBlt(dc, 0, 0, 40, 16, buffer, 0, 0, SRCCOPY));
    }
    EXPECT_EQ(Shown(copied, kScale), Shown(direct, kScale));
    // A context made for the screen stays at scale 1.
    ScopedMemoryDC plain;
    EXPECT_EQ(GetDCScale(plain), 1);
}

// A logical pixel of a scaled context reads as the device pixel at the centre of its block,
// the one a transfer to a context of scale 1 samples too.
TEST(ScaledWindowSurface, ReadsTakeTheCentreOfEachBlock) {
    for (const int scale : {2, 3}) {
        SCOPED_TRACE(scale);
        WindowSurface surface(30, 14, scale);
        WindowDC dc(&surface);
        TCanvas canvas;
        canvas.SetHandle(dc);
        SetCaptionFont(canvas, clBlack);
        canvas.TextOut(1, 0, "UNDO");
        FillRect(dc, Rect(28, 0, 30, 1), clRed);
        BitmapDC copy(CreateFormatBitmap(PixelFormat::Rgb32, 30, 14));
        ASSERT_TRUE(BitBlt(copy, 0, 0, 30, 14, dc, 0, 0, SRCCOPY));
        const std::vector<uint32_t> shown = Shown(surface, scale);
        int grey = 0;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 30; ++x) {
                const uint32_t centre =
                    shown[(y * scale + scale / 2) * 30 * scale + x * scale + scale / 2];
                EXPECT_EQ(GetPixel(dc, x, y), ColorFromPixel(centre)) << x << "," << y;
                EXPECT_EQ(GetPixel(copy, x, y), ColorFromPixel(centre)) << x << "," << y;
                grey += centre != 0xFFFFFF && centre != 0 && centre != 0xFF0000;
            }
        }
        EXPECT_GT(grey, 0) << "the text's edges are read as they are";
        EXPECT_EQ(GetPixel(dc, 29, 0), clRed);
        EXPECT_EQ(GetPixel(dc, 30, 0), CLR_INVALID);
    }
}

// A new display scale keeps the picture until it is painted again, and a display of another
// scale than the surface's sees nearest neighbours.
TEST(ScaledWindowSurface, ANewScaleKeepsThePicture) {
    WindowSurface surface(4, 2);
    {
        WindowDC dc(&surface);
        FillRect(dc, Rect(1, 0, 3, 1), clRed);
        SetPixel(dc, 3, 1, clBlue);
    }
    const std::vector<uint32_t> before = Shown(surface, 3);
    surface.SetScale(3);
    EXPECT_EQ(surface.Scale(), 3);
    EXPECT_EQ(Shown(surface, 3), before);
    surface.SetScale(2);
    EXPECT_EQ(Shown(surface, 3), before);
    const uint32_t white = 0xFFFFFF, red = 0xFF0000, blue = 0x0000FF;
    EXPECT_EQ(Shown(surface, 1),
              (std::vector<uint32_t>{white, red, red, white, white, white, white, blue}));
    WindowDC dc(&surface);
    EXPECT_EQ(ReadPixels(dc, 4, 2), (std::vector<TColor>{clWhite, clRed, clRed, clWhite, clWhite,
                                                         clWhite, clWhite, clBlue}));
    surface.SetScale(0);  // held to the range
    EXPECT_EQ(surface.Scale(), 1);
    surface.SetScale(1000);
    EXPECT_EQ(surface.Scale(), WindowSurface::kMaxScale);
}

}  // namespace window_surface_test
