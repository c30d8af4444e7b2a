// The window surface: drawing through window contexts from several threads, the rectangle
// waiting to be presented, the present callback, and the text it keeps for whole display scales.

#include <gtest/gtest.h>

#include <algorithm>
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
            FillRect(dc, Rect(0, 0, 64, 32), color);
        }
    };
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        std::vector<uint8_t> copy(64 * 32 * 4);
        while (!done.load()) {
            const TRect dirty = surface.TakeDirtyRect();
            if (!dirty.IsEmpty()) surface.CopyRect(dirty, copy.data(), 64 * 4);
            surface.Resize(64, 32);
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

namespace {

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

struct Comparison {
    int unlike = 0;  // surface pixels outside the box whose block is not that pixel
    int fine = 0;    // surface pixels inside the box whose block is not one colour
    TRect ink;       // the dark device pixels inside the box
};

// The picture at scale against the surface's pixels, telling apart a box where text lies.
Comparison Compare(WindowSurface& surface, int scale, const TRect& box) {
    const std::vector<uint32_t> shown = Shown(surface, scale);
    const int width = surface.Width() * scale;
    Comparison result;
    surface.WithPixels([&](const PixelView& view) {
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, view.Row(y) + 4 * x, 4);
                pixel &= 0xFFFFFF;
                const bool inBox = PtInRect(box, TPoint{x, y});
                bool block = true, same = true;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int deviceX = x * scale + dx, deviceY = y * scale + dy;
                        const uint32_t p = shown[deviceY * width + deviceX];
                        block = block && p == shown[y * scale * width + x * scale];
                        same = same && p == pixel;
                        if (inBox && (p >> 16) < 128 && (p >> 8 & 0xFF) < 128 && (p & 0xFF) < 128) {
                            result.ink = UnionRect(result.ink, Bounds(deviceX, deviceY, 1, 1));
                        }
                    }
                }
                if (inBox) {
                    result.fine += !block;
                } else {
                    result.unlike += !same;
                }
            }
        }
    });
    return result;
}

}  // namespace

TEST(WindowSurface, TextIsDrawnAgainFinelyAtWholeScalesUntilSomethingIsDrawnOverIt) {
    WindowSurface surface(90, 30);
    WindowDC dc(&surface);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.SetFontName("MS Sans Serif");
    canvas.SetFontHeight(-11);
    canvas.SetFontColor(clBlack);
    const TSize extent = canvas.TextExtent("UNDO");
    const TRect box = Bounds(20, 8, extent.cx, extent.cy);
    canvas.TextOut(box.Left, box.Top, "UNDO");
    canvas.SetHandle(nullptr);

    const Comparison unscaled = Compare(surface, 1, Rect(0, 0, 0, 0));
    EXPECT_EQ(unscaled.unlike, 0) << "scale 1 shows the pixels as they are";
    for (const int scale : {2, 3}) {
        SCOPED_TRACE(scale);
        const Comparison scaled = Compare(surface, scale, box);
        EXPECT_EQ(scaled.unlike, 0) << "outside the text every pixel is a block of itself";
        EXPECT_GT(scaled.fine, 10) << "the text is finer than blocks";
        // The same text in the same place: its ink within a pixel of the unscaled text's.
        const Comparison blocks = [&] {
            Comparison c;
            surface.WithPixels([&](const PixelView& view) {
                for (int y = box.Top; y < box.Bottom; ++y) {
                    for (int x = box.Left; x < box.Right; ++x) {
                        if ((view.Row(y)[4 * x] & 0xFF) < 128) {
                            c.ink = UnionRect(c.ink, Bounds(x * scale, y * scale, scale, scale));
                        }
                    }
                }
            });
            return c;
        }();
        ASSERT_FALSE(scaled.ink.IsEmpty());
        EXPECT_NEAR(scaled.ink.Left, blocks.ink.Left, scale);
        EXPECT_NEAR(scaled.ink.Top, blocks.ink.Top, scale);
        EXPECT_NEAR(scaled.ink.Right, blocks.ink.Right, scale);
        EXPECT_NEAR(scaled.ink.Bottom, blocks.ink.Bottom, scale);
    }

    // Drawing over a part of the text: the pixels there are no longer the text's, and the
    // whole surface shows as blocks again.
    FillRect(dc, Bounds(box.Left, box.Top, 3, 3), clRed);
    const Comparison covered = Compare(surface, 2, Rect(0, 0, 0, 0));
    EXPECT_EQ(covered.unlike, 0);
}
