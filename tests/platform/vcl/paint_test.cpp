// The paint cycle on a form's retained surface: background, then the windowless controls in
// z-order, each with its origin and clip; the immediate repaint; painting from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/vcl/form.h"
#include "vcl_test_support.h"

namespace {

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kGreen = RGB(0, 200, 0);

class PaintTest : public testing::Test {
protected:
    void SetUp() override { MarkUIThread(); }
};

TEST_F(PaintTest, ControlsArePaintedInZOrderEachInsideItsBounds) {
    auto form = MakeTestForm(20, 12);
    std::vector<std::string> log;
    AddBlock(*form, "A", Bounds(2, 2, 8, 6), kRed, &log);
    AddBlock(*form, "B", Bounds(6, 4, 8, 6), kBlue, &log);
    form->Update();
    WindowSurface& surface = form->Surface();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SurfacePixel(surface, 3, 3), kRed);
    EXPECT_EQ(SurfacePixel(surface, 7, 5), kBlue);   // B lies above A
    EXPECT_EQ(SurfacePixel(surface, 13, 9), kBlue);  // B's last pixel
    // Each block fills far beyond itself; the clip keeps it in.
    EXPECT_EQ(SurfacePixel(surface, 1, 3), clWhite);
    EXPECT_EQ(SurfacePixel(surface, 3, 1), clWhite);
    EXPECT_EQ(SurfacePixel(surface, 14, 9), clWhite);
    EXPECT_EQ(SurfacePixel(surface, 13, 10), clWhite);
}

TEST_F(PaintTest, OnlyTheInvalidAreaIsPaintedAgain) {
    auto form = MakeTestForm(40, 12);
    std::vector<std::string> log;
    TColorBlock* a = AddBlock(*form, "A", Bounds(2, 2, 8, 6), kRed, &log);
    AddBlock(*form, "B", Bounds(6, 4, 8, 6), kBlue, &log);
    AddBlock(*form, "Far", Bounds(30, 2, 4, 4), kGreen, &log);
    form->Update();
    log.clear();

    a->SetColor(kGreen);
    form->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"}));  // B overlaps the invalid area
    EXPECT_EQ(SurfacePixel(form->Surface(), 3, 3), kGreen);
    EXPECT_EQ(SurfacePixel(form->Surface(), 7, 5), kBlue);

    log.clear();
    a->SetVisible(false);
    form->Update();
    EXPECT_EQ(SurfacePixel(form->Surface(), 3, 3), clWhite);  // the background shows again
    EXPECT_EQ(SurfacePixel(form->Surface(), 7, 5), kBlue);
}

TEST_F(PaintTest, PaintCycleRunsFromTheUIThreadLoop) {
    auto form = MakeTestForm(10, 10);
    TColorBlock* block = AddBlock(*form, "A", Bounds(1, 1, 3, 3), kRed);
    ASSERT_TRUE(PumpUIThreadUntil([&] { return block->paints > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(SurfacePixel(form->Surface(), 2, 2), kRed);
}

TEST_F(PaintTest, RepaintPaintsAtOnceWithTheControlsAboveIt) {
    auto form = MakeTestForm(40, 12);
    std::vector<std::string> log;
    TColorBlock* a = AddBlock(*form, "A", Bounds(2, 2, 8, 6), kRed, &log);
    AddBlock(*form, "Above", Bounds(6, 4, 8, 6), kBlue, &log);
    AddBlock(*form, "AboveElsewhere", Bounds(30, 2, 4, 4), kGreen, &log);
    AddBlock(*form, "Below", Bounds(0, 0, 1, 1), kGreen, &log);
    form->Update();
    log.clear();

    a->Repaint();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "Above"}));
    EXPECT_EQ(SurfacePixel(form->Surface(), 7, 5), kBlue);
}

TEST_F(PaintTest, RepaintWithoutAWindowPaintsNothing) {
    TForm form(nullptr);
    std::vector<std::string> log;
    TColorBlock* a = AddBlock(form, "A", Bounds(2, 2, 8, 6), kRed, &log);
    a->Repaint();
    form.Update();
    EXPECT_TRUE(log.empty());
}

TEST_F(PaintTest, ChildrenOfACopyPaintAreMarkedAsCopies) {
    auto form = MakeTestForm(10, 10);
    struct TProbe : TColorBlock {
        using TColorBlock::TColorBlock;
        bool sawCopy = false;
        void Paint() override {
            sawCopy = ControlState().Contains(TControlStateFlag::csPaintCopy);
            TColorBlock::Paint();
        }
    };
    auto* probe = new TProbe(form.get());
    probe->SetBoundsRect(Bounds(0, 0, 4, 4));
    probe->SetParent(form.get());
    WindowDC dc(&form->Surface());
    form->IncludeControlState(TControlStateFlag::csPaintCopy);
    form->PaintControls(dc, nullptr);
    EXPECT_TRUE(probe->sawCopy);
    EXPECT_FALSE(probe->ControlState().Contains(TControlStateFlag::csPaintCopy));
    form->ExcludeControlState(TControlStateFlag::csPaintCopy);
    form->PaintControls(dc, nullptr);
    EXPECT_FALSE(probe->sawCopy);
}

TEST_F(PaintTest, AnotherThreadPaintsThroughAWindowContextInsideTheControlOnly) {
    RecordingBackend backend;
    ScopedBackend installed(&backend);
    auto form = MakeTestForm(20, 12);
    TColorBlock* block = AddBlock(*form, "A", Bounds(4, 3, 5, 4), kRed);
    form->Update();
    form->Surface().TakeDirtyRect();
    auto* window = static_cast<RecordingWindow*>(form->WindowBackend());
    const int presentsBefore = *window->presents;
    block->SetColor(kBlue);  // invalidates, but the UI thread does not paint here

    std::thread painter([&] {
        TControlWindowDC dc(form.get());
        ASSERT_NE(dc.Get(), nullptr);
        IntersectClipRect(dc, block->Left(), block->Top(), block->Left() + block->Width(),
                          block->Top() + block->Height());
        OffsetViewportOrgEx(dc, block->Left(), block->Top());
        block->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.Get()));
    });
    painter.join();

    EXPECT_EQ(SurfacePixel(form->Surface(), 4, 3), kBlue);
    EXPECT_EQ(SurfacePixel(form->Surface(), 8, 6), kBlue);
    EXPECT_EQ(SurfacePixel(form->Surface(), 3, 3), clWhite);
    EXPECT_EQ(SurfacePixel(form->Surface(), 9, 6), clWhite);
    EXPECT_EQ(SurfacePixel(form->Surface(), 4, 7), clWhite);
    EXPECT_GT(*window->presents, presentsBefore);
    EXPECT_EQ(form->Surface().TakeDirtyRect(), Bounds(4, 3, 5, 4));
}

// A painter thread keeps painting one control while the UI thread changes the tree, the
// bounds, the colours and the window size and runs its own paint cycles (run under the thread
// sanitizer to see the point of it).
TEST_F(PaintTest, PaintingFromAnotherThreadWhileTheUIThreadChangesEverything) {
    auto form = MakeTestForm(60, 40);
    TColorBlock* painted = AddBlock(*form, "Painted", Bounds(5, 5, 10, 10), kRed);
    std::atomic<bool> stop{false};
    std::atomic<int> paints{0};
    std::thread painter([&] {
        while (!stop.load()) {
            TControlWindowDC dc(form.get());
            if (dc.Get() == nullptr) continue;
            IntersectClipRect(dc, painted->Left(), painted->Top(),
                              painted->Left() + painted->Width(),
                              painted->Top() + painted->Height());
            OffsetViewportOrgEx(dc, painted->Left(), painted->Top());
            painted->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.Get()));
            ++paints;
        }
    });
    for (int round = 0; round < 300; ++round) {
        TColorBlock* extra = AddBlock(*form, "Extra", Bounds(round % 50, 20, 8, 8), kBlue);
        painted->SetBounds(5 + round % 7, 5, 10, 10);
        painted->SetColor(round % 2 ? kRed : kGreen);
        form->ClientResized(60 + round % 30, 40 + round % 20);
        form->Update();
        delete extra;
    }
    // On a busy machine the painter may not have had its first turn yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (paints.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    painter.join();
    EXPECT_GT(paints.load(), 0);
}

TEST_F(PaintTest, NoWindowContextBeforeTheWindowExists) {
    TForm form(nullptr);
    TControlWindowDC dc(&form);
    EXPECT_EQ(dc.Get(), nullptr);
}

TEST_F(PaintTest, SurfaceCoversTheClientAreaAndTheControlsExtent) {
    RecordingBackend backend;
    ScopedBackend installed(&backend);
    auto form = MakeTestForm(100, 80);
    AddBlock(*form, "A", Bounds(90, 70, 30, 30), kRed);
    EXPECT_EQ(form->Surface().Width(), 120);
    EXPECT_EQ(form->Surface().Height(), 100);
    // A smaller window is only a smaller view: the surface and the controls stay.
    form->ClientResized(50, 40);
    EXPECT_EQ(form->ClientWidth(), 50);
    EXPECT_EQ(form->Surface().Width(), 120);
    EXPECT_EQ(form->Controls(0)->BoundsRect(), Bounds(90, 70, 30, 30));
    form->ClientResized(300, 200);
    EXPECT_EQ(form->Surface().Width(), 300);
    EXPECT_EQ(form->Surface().Height(), 200);
    EXPECT_EQ(backend.log.back(), "Surface 300x200");
}

}  // namespace
