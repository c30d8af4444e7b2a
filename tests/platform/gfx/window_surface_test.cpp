// The window surface: drawing through window contexts from several threads, the rectangle
// waiting to be presented and the present callback.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gfx_test_support.h"
#include "platform/gfx/blit.h"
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
