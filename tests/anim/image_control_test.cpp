#include "anim/image_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

using namespace std::chrono_literals;

namespace image_control_test {

// An image control whose image is one colour over its whole client area; tests hook into the
// drawing to look at the state it runs in.
class TSolidImage : public TImageControl {
public:
    explicit TSolidImage(TComponent* owner, TColor color) : TImageControl(owner), color_(color) {}

    std::function<void(TSolidImage&)> onDraw;
    int draws = 0;

    using TImageControl::SetDisplayedGraphic;

    HPALETTE GetPalette() override {
        return DisplayedGraphic() != nullptr ? DisplayedGraphic()->Palette() : nullptr;
    }

protected:
    void Paint() override { RenderClientArea(); }
    void DrawImageContent() override {
        ++draws;
        Canvas()->SetBrushColor(color_);
        Canvas()->FillRect(ClientRect());
        if (onDraw) onDraw(*this);
    }

private:
    TColor color_;
};

TColor PixelAt(WindowSurface& surface, int x, int y) {
    return surface.WithPixels([&](const PixelView& view) {
        const auto* row = reinterpret_cast<const uint32_t*>(view.Row(y));
        return ColorFromPixel(row[x]);
    });
}

// Fills the whole surface with one colour, as if some earlier paint had left it there.
void FillSurface(WindowSurface& surface, TColor color) {
    WindowDC dc(&surface);
    FillRect(dc, Rect(0, 0, surface.Width(), surface.Height()), color);
}

// A headless form of 80 x 60 client pixels (no backend) with its window made and a white
// background, on which the tests place their controls.
class ImageControlTest : public testing::Test {
protected:
    void SetUp() override {
        MarkUIThread();
        form_.SetColor(clWhite);
        form_.SetClientWidth(80);
        form_.SetClientHeight(60);
        form_.HandleNeeded();
        form_.Update();
    }

    WindowSurface& Surface() { return form_.Surface(); }
    TColor Pixel(int x, int y) { return PixelAt(Surface(), x, y); }

    // Pixels of the surface inside rect that do not have colour, and outside that do.
    int CountMismatches(const TRect& rect, TColor inside, TColor outside) {
        int mismatches = 0;
        for (int y = 0; y < Surface().Height(); ++y) {
            for (int x = 0; x < Surface().Width(); ++x) {
                const TColor expected = PtInRect(rect, {x, y}) ? inside : outside;
                if (Pixel(x, y) != expected) ++mismatches;
            }
        }
        return mismatches;
    }

    // image at (10, 5, 20, 12) with above over its lower right part at (25, 10, 20, 20), both
    // painted, then the surface filled with lime: only what a paint draws afterwards shows.
    void PlaceUnderAnother(TSolidImage& image, TSolidImage& above) {
        image.SetBounds(10, 5, 20, 12);
        image.SetParent(&form_);
        above.SetBounds(25, 10, 20, 20);
        above.SetParent(&form_);
        form_.Update();
        FillSurface(Surface(), clLime);
    }

    TForm form_{nullptr};
};

TEST_F(ImageControlTest, StartsAsAnOpaque105SquareTakingItsParentsColour) {
    TSolidImage image(nullptr, clRed);
    EXPECT_EQ(image.Width(), 105);
    EXPECT_EQ(image.Height(), 105);
    EXPECT_TRUE(image.ControlStyle().Contains(TControlStyleFlag::csOpaque));
    EXPECT_TRUE(image.ControlStyle().Contains(TControlStyleFlag::csReplicatable));
    EXPECT_TRUE(image.ParentColor());
    image.SetParent(&form_);
    EXPECT_EQ(image.Color(), clWhite);
    EXPECT_FALSE(image.PaintingImage());
    EXPECT_FALSE(image.BufferedPass());
}

TEST_F(ImageControlTest, PaintFromAnotherThreadLandsOnlyInsideTheControlAndIsPresented) {
    TSolidImage image(nullptr, clRed);
    TSolidImage above(nullptr, clBlue);  // a control above it that the worker must not repaint
    PlaceUnderAnother(image, above);
    Surface().TakeDirtyRect();

    std::thread([&] { image.PaintNow(); }).join();

    EXPECT_EQ(CountMismatches(Bounds(10, 5, 20, 12), clRed, clLime), 0);
    // Released on the worker, the window context has already asked for the area to be shown.
    EXPECT_EQ(Surface().TakeDirtyRect(), Bounds(10, 5, 20, 12));
    EXPECT_EQ(above.draws, 1);  // only the paint before the fill
}

TEST_F(ImageControlTest, PaintNowOnTheUIThreadRepaintsTheControlsAbove) {
    TSolidImage image(nullptr, clRed);
    TSolidImage above(nullptr, clBlue);
    PlaceUnderAnother(image, above);

    image.PaintNow();

    // The red control is drawn with the blue one over it, both only inside the red one's area.
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            TColor expected = clLime;
            if (PtInRect(Bounds(10, 5, 20, 12), {x, y})) {
                expected = PtInRect(Bounds(25, 10, 20, 20), {x, y}) ? clBlue : clRed;
            }
            ASSERT_EQ(Pixel(x, y), expected) << x << ", " << y;
        }
    }
}

TEST_F(ImageControlTest, PaintNowWithoutAParentWindowPaintsNothing) {
    TSolidImage image(nullptr, clRed);
    TForm noWindow(nullptr);
    image.SetParent(&noWindow);
    image.PaintNow();
    std::thread([&] { image.PaintNow(); }).join();
    EXPECT_EQ(image.draws, 0);
}

TEST_F(ImageControlTest, PaintMessageWithoutAContextDoesNothing) {
    TSolidImage image(nullptr, clRed);
    image.SetParent(&form_);
    EXPECT_EQ(image.Perform(WM_PAINT, 0), 0);
    EXPECT_EQ(image.draws, 0);
    EXPECT_FALSE(image.BufferedPass());
}

TEST_F(ImageControlTest, DrawsIntoAnOffScreenBufferAndCopiesItOnce) {
    TSolidImage image(nullptr, clRed);
    image.SetBounds(0, 0, 6, 4);
    HDC target = nullptr;
    {
        WindowDC dc(&Surface());
        target = dc.Get();
        image.onDraw = [&](TSolidImage& self) {
            EXPECT_TRUE(self.BufferedPass());
            EXPECT_TRUE(self.PaintingImage());
            HDC drawingOn = self.Canvas()->Handle();
            EXPECT_NE(drawingOn, target);
            // The buffer has the client's size, whatever the target is.
            EXPECT_EQ(GetDCSurfaceSize(drawingOn), (TSize{6, 4}));
            // Nothing has reached the target yet.
            EXPECT_EQ(GetPixel(target, 0, 0), clWhite);
        };
        image.Perform(WM_PAINT, reinterpret_cast<WPARAM>(target));
    }
    EXPECT_EQ(image.draws, 1);
    EXPECT_EQ(CountMismatches(Bounds(0, 0, 6, 4), clRed, clWhite), 0);
    EXPECT_FALSE(image.BufferedPass());
    EXPECT_FALSE(image.PaintingImage());
    EXPECT_FALSE(image.Canvas()->HandleAllocated());
}

TEST_F(ImageControlTest, FailedDrawCopiesNothingAndCleansUp) {
    TSolidImage image(nullptr, clRed);
    image.SetBounds(0, 0, 6, 4);
    image.onDraw = [](TSolidImage&) { throw std::runtime_error("broken frame"); };
    {
        WindowDC dc(&Surface());
        EXPECT_THROW(image.Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.Get())),
                     std::runtime_error);
    }
    EXPECT_EQ(CountMismatches(Rect(0, 0, 0, 0), clRed, clWhite), 0);
    EXPECT_FALSE(image.BufferedPass());
    EXPECT_FALSE(image.PaintingImage());
    // The canvas lock was let go: another thread can take it.
    bool locked = false;
    std::thread([&] {
        locked = image.Canvas()->TryLock();
        if (locked) image.Canvas()->Unlock();
    }).join();
    EXPECT_TRUE(locked);
}

TEST_F(ImageControlTest, NestedRenderKeepsTheOuterPaintingState) {
    TSolidImage image(nullptr, clRed);
    image.SetBounds(0, 0, 6, 4);
    image.SetParent(&form_);
    int depth = 0;
    bool innerSawPainting = false;
    bool outerStillPainting = false;
    image.onDraw = [&](TSolidImage& self) {
        if (depth++ == 0) {
            self.RenderClientArea();
            outerStillPainting = self.PaintingImage();
        } else {
            innerSawPainting = self.PaintingImage();
        }
    };
    image.Repaint();
    EXPECT_EQ(depth, 2);
    EXPECT_TRUE(innerSawPainting);
    EXPECT_TRUE(outerStillPainting);
    EXPECT_FALSE(image.PaintingImage());
}

TEST_F(ImageControlTest, AnotherThreadsPaintIsNotThisThreadsPaint) {
    TSolidImage image(nullptr, clRed);
    image.SetBounds(0, 0, 6, 4);
    image.SetParent(&form_);
    std::atomic<bool> drawing{false};
    std::atomic<bool> release{false};
    image.onDraw = [&](TSolidImage&) {
        drawing = true;
        while (!release) std::this_thread::sleep_for(1ms);
    };
    std::thread worker([&] { image.PaintNow(); });
    while (!drawing) std::this_thread::sleep_for(1ms);
    // The worker is inside DrawImageContent; a change handled here must still invalidate.
    EXPECT_FALSE(image.PaintingImage());
    release = true;
    worker.join();
}

TEST_F(ImageControlTest, GraphicChangedInvalidatesExceptWhilePaintingOrDestroying) {
    TBitmap graphic;
    TSolidImage image(nullptr, clRed);
    image.SetBounds(10, 5, 20, 12);
    image.SetParent(&form_);
    image.SetDisplayedGraphic(&graphic);
    form_.Update();

    image.GraphicChanged();
    EXPECT_EQ(form_.InvalidArea(), Bounds(10, 5, 20, 12));
    form_.Update();

    image.onDraw = [](TSolidImage& self) { self.GraphicChanged(); };
    image.Repaint();
    EXPECT_TRUE(form_.InvalidArea().IsEmpty());

    image.onDraw = nullptr;
    image.IncludeState(TComponentStateFlag::Destroying);
    image.GraphicChanged();
    EXPECT_TRUE(form_.InvalidArea().IsEmpty());
    image.ExcludeState(TComponentStateFlag::Destroying);
}

TEST_F(ImageControlTest, PaletteNoticeGoesOnlyToAnActiveFormWithAWindow) {
    TBitmap withPalette;
    const PALETTEENTRY entries[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    withPalette.SetPalette(CreatePalette(entries));
    TBitmap withoutPalette;

    struct Case {
        const char* name;
        TBitmap* graphic;
        bool loading;
        bool active;
        bool expectedResult;
        bool expectedStillDirty;
    };
    const Case cases[] = {
        {"while the description is read", &withPalette, true, true, false, true},
        {"without a palette", &withoutPalette, false, true, false, false},
        {"on an inactive form", &withPalette, false, false, false, true},
        {"on the active form", &withPalette, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSolidImage image(nullptr, clRed);
        image.SetParent(&form_);
        image.SetDisplayedGraphic(c.graphic);
        c.graphic->SetPaletteModified(true);
        if (c.loading) image.IncludeState(TComponentStateFlag::Loading);
        form_.SetActive(c.active);
        EXPECT_EQ(image.NotifyPaletteChange(), c.expectedResult);
        EXPECT_EQ(c.graphic->PaletteModified(), c.expectedStillDirty);
        image.ExcludeState(TComponentStateFlag::Loading);
    }
    form_.SetActive(false);
    // A notice posted to the form is handled later on the UI thread.
    PumpUIThreadUntil([] { return false; }, 20ms);
}

TEST_F(ImageControlTest, DrawLockIsRecursiveAndExcludesOtherThreads) {
    TSolidImage image(nullptr, clRed);
    image.EnterDrawLock();
    image.EnterDrawLock();
    bool otherGotIt = true;
    std::thread([&] {
        otherGotIt = image.DrawLock().TryEnter();
        if (otherGotIt) image.DrawLock().Leave();
    }).join();
    EXPECT_FALSE(otherGotIt);
    image.LeaveDrawLock();
    image.LeaveDrawLock();
    std::thread([&] {
        otherGotIt = image.DrawLock().TryEnter();
        if (otherGotIt) image.DrawLock().Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

}  // namespace image_control_test
