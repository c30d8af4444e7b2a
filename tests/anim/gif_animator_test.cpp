#include "anim/gif_animator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "anim/animator_on_form.h"
#include "anim/gif_fixture.h"
#include "anim/interval_timer.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/description.h"
#include "platform/vcl/form.h"
#include "platform/vcl/graphic_control.h"
#include "platform/vcl/ui_thread.h"
#include "support/gif_format.h"

using namespace std::chrono_literals;

namespace gif_animator_test {

using gif_fixture::Animation;
using gif_fixture::Frame;
using gif_fixture::Pixels;
using gif_fixture::Solid;

enum : uint8_t { W, R, B, K };  // indices into kColors
const std::vector<TColor> kColors = {clWhite, clRed, clBlue, clBlack};

Frame WithDelay(Frame frame, uint16_t hundredths) {
    frame.delay = hundredths;
    return frame;
}

Frame SeeThrough(Frame frame) {
    frame.disposal = 2;
    frame.transparentIndex = W;
    return frame;
}

// A 4 x 4 screen whose frames each cover it in one colour: red, blue, black, ...
Animation SolidFrames(std::vector<uint8_t> colors, uint16_t delay = 10) {
    Animation animation{4, 4, kColors, W, {}};
    for (uint8_t color : colors)
        animation.frames.push_back(WithDelay(Solid(0, 0, 4, 4, color), delay));
    return animation;
}

// A 4 x 4 screen with a 2 x 2 red square at (1, 1) whose white pixels are see-through.
Animation RedSquareOnTransparent() {
    return Animation{4, 4, kColors, W, {SeeThrough(Solid(1, 1, 2, 2, R))}};
}

void Show(TGIFAnimator& animator, const Animation& animation) {
    const std::unique_ptr<TGIFImage> image = gif_fixture::Load(animation);
    animator.SetImage(image.get());
}

// A windowless block of one colour.
class TBlock : public TGraphicControl {
public:
    TBlock(TColor color, const TRect& bounds) : TGraphicControl(nullptr), color_(color) {
        SetBoundsRect(bounds);
    }

protected:
    void Paint() override {
        Canvas()->SetBrushColor(color_);
        Canvas()->FillRect(ClientRect());
    }

private:
    TColor color_;
};

// Counts each event, and remembers on which thread the last one ran. Safe from any thread.
struct EventLog {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> changes{0};
    std::atomic<int> frameChanges{0};
    std::atomic<bool> allOnUIThread{true};

    void Attach(TGIFAnimator& animator) {
        animator.SetOnStart([this](TObject*) { Count(starts); });
        animator.SetOnStop([this](TObject*) { Count(stops); });
        animator.SetOnChange([this](TObject*) { Count(changes); });
        animator.SetOnFrameChanged([this](TObject*) { Count(frameChanges); });
    }
    void Count(std::atomic<int>& counter) {
        if (!IsUIThread()) allOnUIThread = false;
        ++counter;
    }
};

class GIFAnimatorTest : public AnimatorOnFormTest {
protected:
    // An animator on the form at (0, 0), 8 x 8, black, not sized by its image; the form updated.
    std::unique_ptr<TGIFAnimator> PlacedAnimator() {
        auto animator = PlaceAnimator();
        animator->SetColor(clBlack);
        form_.Update();
        return animator;
    }

    TColor Pixel(int x, int y) {
        return form_.Surface().WithPixels([&](const PixelView& view) {
            return ColorFromPixel(reinterpret_cast<const uint32_t*>(view.Row(y))[x]);
        });
    }

    // The top-left 8 columns of the surface, `height` rows of them, as rows of letters: R red,
    // B blue, K black, W white, L lime, ? anything else.
    std::vector<std::string> Area(int height = 8) {
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < 8; ++x) {
                switch (Pixel(x, y)) {
                case clRed:
                    row += 'R';
                    break;
                case clBlue:
                    row += 'B';
                    break;
                case clBlack:
                    row += 'K';
                    break;
                case clWhite:
                    row += 'W';
                    break;
                case clLime:
                    row += 'L';
                    break;
                default:
                    row += '?';
                    break;
                }
            }
            rows.push_back(row);
        }
        return rows;
    }

    static void PumpFor(std::chrono::milliseconds duration) {
        PumpUIThreadUntil([] { return false; }, duration);
    }
};

TEST_F(GIFAnimatorTest, StartsEmptyWithItsDefaults) {
    TGIFAnimator animator(nullptr);
    EXPECT_FALSE(animator.Animate());
    EXPECT_EQ(animator.FrameIndex(), 0);
    EXPECT_FALSE(animator.Stretch());
    EXPECT_FALSE(animator.Center());
    EXPECT_TRUE(animator.Loop());
    EXPECT_TRUE(animator.Transparent());
    EXPECT_FALSE(animator.AsyncDrawing());
    EXPECT_TRUE(animator.AutoSize());
    EXPECT_TRUE(animator.Image()->IsEmpty());
    EXPECT_EQ(animator.DisplayedGraphic(), animator.Image());
    EXPECT_EQ(animator.Composer().CompositeIndex(), -1);
    EXPECT_EQ(animator.FrameTimer()->Interval(), 1000u);
    EXPECT_TRUE(animator.FrameTimer()->SyncEvent());
    EXPECT_EQ(animator.QueryPalette(), nullptr);
    EXPECT_EQ(animator.CurrentFrameDelay(), 0u);
}

TEST_F(GIFAnimatorTest, StateTable) {
    auto animator = PlacedAnimator();
    EventLog log;
    log.Attach(*animator);
    const TThreadHandle worker = animator->FrameTimer()->WorkerThread();

    // Empty: a tick changes nothing.
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 0);
    EXPECT_EQ(log.frameChanges, 0);

    // Still: frames, no playback, the timer never started. (10 s delays: the timer itself
    // never fires during this test; the ticks below are made by hand.)
    Show(*animator, SolidFrames({R, B, K}, 1000));
    EXPECT_EQ(log.changes, 1);
    EXPECT_FALSE(worker.Started());
    EXPECT_EQ(animator->FrameTimer()->Interval(), 10000u);

    // Playing: the timer's worker runs with the frame delay as its interval.
    animator->SetAnimate(true);
    EXPECT_TRUE(animator->Animate());
    EXPECT_TRUE(worker.Started());
    EXPECT_FALSE(worker.Paused());
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 1);
    EXPECT_EQ(log.frameChanges, 1);

    // Held: one frame, so the interval is 0 and nothing ticks; Animate stays on.
    Show(*animator, SolidFrames({B}));
    EXPECT_TRUE(animator->Animate());
    EXPECT_EQ(animator->FrameTimer()->Interval(), 0u);
    EXPECT_TRUE(worker.Paused());
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 0);

    // Stopped at end: without Loop, the step from the last frame to frame 0 ends playback.
    Show(*animator, SolidFrames({R, B, K}, 1000));
    EXPECT_TRUE(animator->Animate());
    animator->SetLoop(false);
    animator->AdvanceFrame(nullptr);
    animator->AdvanceFrame(nullptr);
    EXPECT_TRUE(animator->Animate());
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 0);
    EXPECT_FALSE(animator->Animate());
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(Area()[0], "RRRRKKKK");  // frame 0 is what it shows
}

TEST_F(GIFAnimatorTest, EventsFireOnceForEachRealChange) {
    auto animator = PlacedAnimator();
    EventLog log;
    log.Attach(*animator);

    Show(*animator, SolidFrames({R, B, K}));
    EXPECT_EQ(log.changes, 1);
    EXPECT_EQ(log.frameChanges, 0);

    for (int index : {1, 1, 3, -1, 2}) animator->SetFrameIndex(index);
    EXPECT_EQ(animator->FrameIndex(), 2);
    EXPECT_EQ(log.frameChanges, 2);

    animator->SetAnimate(true);
    animator->SetAnimate(true);
    animator->SetAnimate(false);
    animator->SetAnimate(false);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.changes, 1);
    EXPECT_TRUE(log.allOnUIThread);
}

TEST_F(GIFAnimatorTest, FrameIndexSetBeforeTheImageHasFramesIsDropped) {
    TGIFAnimator animator(nullptr);
    animator.SetFrameIndex(2);
    EXPECT_EQ(animator.FrameIndex(), 0);
    Show(animator, SolidFrames({R, B, K}));
    EXPECT_EQ(animator.FrameIndex(), 0);
    // Every image change takes the image's active frame, whatever was set before.
    animator.SetFrameIndex(2);
    Show(animator, SolidFrames({R, B, K}));
    EXPECT_EQ(animator.FrameIndex(), 0);
}

TEST_F(GIFAnimatorTest, FrameDelaysAreClampedTo50To10000Milliseconds) {
    TGIFAnimator animator(nullptr);
    Animation animation = SolidFrames({R, B, K});
    animation.frames[0].delay = 0;
    animation.frames[1].delay = 2000;  // 20 s
    animation.frames[2].delay = 7;
    Show(animator, animation);

    const uint32_t expected[] = {50, 10000, 70};
    for (int32_t index = 0; index < 3; ++index) {
        animator.SetFrameIndex(index);
        EXPECT_EQ(animator.CurrentFrameDelay(), expected[index]) << index;
        EXPECT_EQ(animator.FrameTimer()->Interval(), expected[index]) << index;
    }
}

// After every tick the timer waits for the frame it has just shown, whichever way the tick
// went. The frames last 100, 200 and 300 ms; see-through, so that each paint draws the form,
// whose painting can be made to fail.
TEST_F(GIFAnimatorTest, EachTickWaitsTheDelayOfTheFrameItMovedTo) {
    Animation animation{4, 4, kColors, W, {}};
    for (uint16_t delay : {10, 20, 30})
        animation.frames.push_back(WithDelay(SeeThrough(Solid(0, 0, 4, 4, R)), delay));
    struct Case {
        const char* name;
        bool withHandler;  // OnFrameChanged assigned: a tick off the UI thread hands it over
        bool onAnotherThread;
        bool paintFails;
    };
    const Case cases[] = {
        {"on the UI thread", false, false, false},
        {"on the UI thread, with OnFrameChanged", true, false, false},
        {"on another thread, with OnFrameChanged", true, true, false},
        {"whose paint fails", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto animator = PlacedAnimator();
        Show(*animator, animation);
        ASSERT_EQ(animator->FrameTimer()->Interval(), 100u);
        if (c.withHandler) animator->SetOnFrameChanged([](TObject*) {});
        if (c.paintFails) form_.SetOnPaint([](TObject*) { throw std::runtime_error("no paint"); });
        const auto tick = [&] {
            try {
                animator->AdvanceFrame(nullptr);
            } catch (const std::runtime_error&) {
                return false;
            }
            return true;
        };
        for (const uint32_t expected : {200u, 300u, 100u, 200u}) {
            bool painted = false;
            if (c.onAnotherThread)
                std::thread([&] { painted = tick(); }).join();
            else
                painted = tick();
            EXPECT_EQ(painted, !c.paintFails);
            EXPECT_EQ(animator->FrameTimer()->Interval(), expected)
                << "after the tick to frame " << animator->FrameIndex();
        }
        form_.SetOnPaint(nullptr);
    }
}

TEST_F(GIFAnimatorTest, PlacesThePictureAtTheCornerCentredOrStretched) {
    auto animator = PlacedAnimator();
    Show(*animator, SolidFrames({R}));
    struct Case {
        bool stretch;
        bool center;
        std::vector<std::string> area;
    };
    const std::vector<std::string> corner = {"RRRRKKKK", "RRRRKKKK", "RRRRKKKK", "RRRRKKKK",
                                             "KKKKKKKK", "KKKKKKKK", "KKKKKKKK", "KKKKKKKK"};
    const std::vector<std::string> centred = {"KKKKKKKK", "KKKKKKKK", "KKRRRRKK", "KKRRRRKK",
                                              "KKRRRRKK", "KKRRRRKK", "KKKKKKKK", "KKKKKKKK"};
    const std::vector<std::string> stretched(8, "RRRRRRRR");
    const Case cases[] = {
        {false, false, corner},
        {false, true, centred},
        {true, false, stretched},
        {true, true, stretched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stretch " << c.stretch << ", center " << c.center);
        animator->SetStretch(c.stretch);
        animator->SetCenter(c.center);
        animator->Repaint();
        EXPECT_EQ(Area(), c.area);
    }
}

// A picture wider than tall in a control wider than tall, whose width and height differ by
// different amounts: a width taken for a height anywhere in the placement moves or scales it.
// Both ways of drawing are covered: plain, and keyed on the transparent colour (white).
TEST_F(GIFAnimatorTest, PlacesANonSquarePictureByItsOwnWidthAndHeight) {
    auto animator = PlacedAnimator();
    animator->SetBounds(0, 0, 8, 5);
    const Frame picture = Pixels(0, 0, 4, 2, {R, R, R, B, B, W, W, W});
    struct Case {
        bool keyed;
        bool stretch;
        bool center;
        std::vector<std::string> area;
    };
    const Case cases[] = {
        {false, false, false, {"RRRBKKKK", "BWWWKKKK", "KKKKKKKK", "KKKKKKKK", "KKKKKKKK"}},
        {false, false, true, {"KKKKKKKK", "KKRRRBKK", "KKBWWWKK", "KKKKKKKK", "KKKKKKKK"}},
        {false, true, false, {"RRRRRRBB", "RRRRRRBB", "BBWWWWWW", "BBWWWWWW", "BBWWWWWW"}},
        {true, false, false, {"RRRBLLLL", "BLLLLLLL", "LLLLLLLL", "LLLLLLLL", "LLLLLLLL"}},
        {true, false, true, {"LLLLLLLL", "LLRRRBLL", "LLBLLLLL", "LLLLLLLL", "LLLLLLLL"}},
        {true, true, false, {"RRRRRRBB", "RRRRRRBB", "BBLLLLLL", "BBLLLLLL", "BBLLLLLL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keyed " << c.keyed << ", stretch " << c.stretch
                                        << ", center " << c.center);
        Show(*animator, Animation{4, 2, kColors, W, {c.keyed ? SeeThrough(picture) : picture}});
        animator->SetStretch(c.stretch);
        animator->SetCenter(c.center);
        animator->Repaint();
        EXPECT_EQ(Area(5), c.area);
    }
}

TEST_F(GIFAnimatorTest, ABiggerPictureIsCentredAtANegativeOffset) {
    auto animator = PlacedAnimator();
    animator->SetBounds(0, 0, 3, 3);
    Animation animation{5, 5, kColors, W, {Solid(0, 0, 5, 5, B)}};
    animation.frames[0].indices[6] = R;  // (1, 1): lands on the control's (0, 0)
    Show(*animator, animation);
    animator->SetCenter(true);
    form_.Update();
    EXPECT_EQ(Pixel(0, 0), clRed);
    EXPECT_EQ(Pixel(1, 1), clBlue);
    EXPECT_EQ(Pixel(3, 3), clLime);  // nothing outside the control
}

TEST_F(GIFAnimatorTest, TransparentPixelsShowTheParentUnlessTransparentIsOff) {
    auto animator = PlacedAnimator();
    Show(*animator, RedSquareOnTransparent());
    animator->Repaint();
    EXPECT_EQ(Area(), (std::vector<std::string>{"LLLLLLLL", "LRRLLLLL", "LRRLLLLL", "LLLLLLLL",
                                                "LLLLLLLL", "LLLLLLLL", "LLLLLLLL", "LLLLLLLL"}));

    // The parent is still painted first; the composite, built afresh, covers it with its fill.
    animator->SetTransparent(false);
    animator->Repaint();
    EXPECT_EQ(Area(), (std::vector<std::string>{"WWWWLLLL", "WRRWLLLL", "WRRWLLLL", "WWWWLLLL",
                                                "LLLLLLLL", "LLLLLLLL", "LLLLLLLL", "LLLLLLLL"}));
}

TEST_F(GIFAnimatorTest, AnEmptyImageShowsWhatLiesBeneath) {
    TBlock below(clBlue, Bounds(2, 2, 4, 4));
    below.SetParent(&form_);
    TBlock elsewhere(clRed, Bounds(20, 20, 4, 4));  // below too, but not under the animator
    elsewhere.SetParent(&form_);
    auto animator = PlacedAnimator();
    TBlock above(clRed, Bounds(6, 6, 4, 4));
    above.SetParent(&form_);
    FillRect(WindowDC(&form_.Surface()), Rect(0, 0, 40, 30), clWhite);

    std::thread([&] { animator->PaintNow(); }).join();

    // The animator's own colour (black) never shows, nor does the control above it.
    EXPECT_EQ(Area(), (std::vector<std::string>{"LLLLLLLL", "LLLLLLLL", "LLBBBBLL", "LLBBBBLL",
                                                "LLBBBBLL", "LLBBBBLL", "LLLLLLLL", "LLLLLLLL"}));
    EXPECT_EQ(Pixel(21, 21), clWhite);
    EXPECT_FALSE(form_.ControlState().Contains(TControlStateFlag::csPaintCopy));
    EXPECT_FALSE(below.ControlState().Contains(TControlStateFlag::csPaintCopy));
}

TEST_F(GIFAnimatorTest, AutoSizeFollowsTheImageWhereTheAlignmentAllows) {
    TGIFAnimator animator(nullptr);
    animator.SetParent(&form_);
    Show(animator, Animation{5, 3, kColors, W, {Solid(0, 0, 5, 3, R)}});
    EXPECT_EQ(animator.Width(), 5);
    EXPECT_EQ(animator.Height(), 3);

    animator.SetAlign(TAlign::alTop);
    Show(animator, Animation{6, 7, kColors, W, {Solid(0, 0, 6, 7, R)}});
    EXPECT_EQ(animator.Height(), 7);
    EXPECT_EQ(animator.Width(), 40);  // the form's client width
}

// Plays a three-frame image without Loop until it stops, with the ticks on the worker thread
// (painting from there) or on the UI thread.
void PlayOnceThrough(TGIFAnimator& animator, bool asyncDrawing, WindowSurface& surface) {
    EventLog log;
    log.Attach(animator);
    std::atomic<bool> paintedFromWorker{false};
    surface.SetOnPresentNeeded([&] {
        if (!IsUIThread()) paintedFromWorker = true;
    });
    animator.SetAsyncDrawing(asyncDrawing);
    animator.SetLoop(false);
    Show(animator, SolidFrames({R, B, K}, 0));
    animator.SetAnimate(true);

    EXPECT_TRUE(PumpUIThreadUntil([&] { return !animator.Animate(); }, 5s));
    EXPECT_EQ(animator.FrameIndex(), 0);
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.frameChanges, 3);  // 1, 2, then 0
    EXPECT_TRUE(log.allOnUIThread);
    EXPECT_EQ(paintedFromWorker, asyncDrawing);
    // No tick after the stop.
    PumpUIThreadUntil([] { return false; }, 150ms);
    EXPECT_EQ(log.frameChanges, 3);
    surface.SetOnPresentNeeded(nullptr);
}

TEST_F(GIFAnimatorTest, WithoutLoopPlaysOnceAndStopsOnFrameZero) {
    for (bool asyncDrawing : {true, false}) {
        SCOPED_TRACE(asyncDrawing ? "painting from the worker" : "painting on the UI thread");
        auto animator = PlacedAnimator();
        PlayOnceThrough(*animator, asyncDrawing, form_.Surface());
        EXPECT_EQ(Area()[0], "RRRRKKKK");
    }
}

TEST_F(GIFAnimatorTest, LoopIgnoresTheImagesOwnLoopCount) {
    auto animator = PlacedAnimator();
    Show(*animator, SolidFrames({R, B}));
    animator->Image()->SetIsLooping(true);
    animator->Image()->SetLoopCount(1);
    animator->SetAnimate(true);
    for (int tick = 0; tick < 5; ++tick) animator->AdvanceFrame(nullptr);
    EXPECT_TRUE(animator->Animate());
    EXPECT_EQ(animator->FrameIndex(), 1);
}

TEST_F(GIFAnimatorTest, TicksWhileNotShownChangeNothing) {
    auto animator = PlacedAnimator();
    Show(*animator, SolidFrames({R, B}));
    animator->SetVisible(false);
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 0);
    animator->SetVisible(true);
    animator->IncludeControlState(TControlStateFlag::csPaintCopy);
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 0);
    animator->ExcludeControlState(TControlStateFlag::csPaintCopy);

    TForm noWindow(nullptr);
    animator->SetParent(&noWindow);
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 0);
    animator->SetParent(&form_);
    animator->AdvanceFrame(nullptr);
    EXPECT_EQ(animator->FrameIndex(), 1);
}

TEST_F(GIFAnimatorTest, AFailedImageReadDropsWhatWasCachedForTheOldImage) {
    auto animator = PlacedAnimator();
    Show(*animator, SolidFrames({R, B, K}));
    animator->SetFrameIndex(2);
    animator->Repaint();
    ASSERT_NE(animator->Composer().CompositeBitmap(), nullptr);

    // A stream whose second block after the frames is an extension of an unknown kind: the
    // read fails with one frame read and none of them made current.
    std::vector<uint8_t> gif = gif_fixture::EncodeGif(SolidFrames({B}));
    gif.pop_back();  // the trailer
    gif.insert(gif.end(), {kExtensionIntroducer, 0x99, kTrailer});
    std::vector<uint8_t> data = {static_cast<uint8_t>(gif.size()),
                                 static_cast<uint8_t>(gif.size() >> 8), 0, 0};
    data.insert(data.end(), gif.begin(), gif.end());
    EXPECT_ANY_THROW(animator->SetImageData(data));

    ASSERT_EQ(animator->Image()->FrameCount(), 1);
    EXPECT_EQ(animator->Composer().CompositeBitmap(), nullptr);
    EXPECT_EQ(animator->FrameIndex(), -1);
    // No frame is current: the paint shows the control's colour instead of failing.
    EXPECT_NO_THROW(animator->Repaint());
    EXPECT_EQ(Area()[0], "KKKKKKKK");
}

TEST_F(GIFAnimatorTest, StoredSettingsApplyInStoredOrder) {
    RegisterGIFAnimatorClass();
    Animation animation = SolidFrames({R, B, K}, 7);
    const std::vector<uint8_t> gif = gif_fixture::EncodeGif(animation);
    std::string hex;
    char digits[3];
    const uint32_t length = static_cast<uint32_t>(gif.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::snprintf(digits, sizeof digits, "%02X", (length >> shift) & 0xFF);
        hex += digits;
    }
    for (uint8_t byte : gif) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    const std::string text =
        "object Form1: TForm\n"
        "  object GIFAnimator1: TGIFAnimator\n"
        "    Left = 0\n    Top = 18\n    Width = 10\n    Height = 9\n"
        "    AsyncDrawing = True\n    Animate = True\n    FrameIndex = 2\n"
        "    Image.Data = {" +
        hex +
        "}\n"
        "  end\n"
        "end\n";
    TForm form(nullptr);
    ReadComponent(form, ParseDescription(text));

    auto* animator = dynamic_cast<TGIFAnimator*>(form.FindComponent("GIFAnimator1"));
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->Parent(), &form);
    EXPECT_EQ(animator->Image()->FrameCount(), 3);
    EXPECT_EQ(animator->FrameIndex(), 0);  // the stored 2 came before the frames
    EXPECT_TRUE(animator->Animate());
    EXPECT_TRUE(animator->AsyncDrawing());
    EXPECT_TRUE(LockedBitmapDrawEnabled());
    EXPECT_FALSE(animator->FrameTimer()->SyncEvent());
    EXPECT_EQ(animator->FrameTimer()->Interval(), 70u);
    EXPECT_TRUE(animator->FrameTimer()->WorkerThread().Started());
    // Loading kept the stored size; the image's size would have been 4 x 4.
    EXPECT_EQ(animator->BoundsRect(), Bounds(0, 18, 10, 9));
}

// With AsyncDrawing on, OnFrameChanged and OnStop run on the UI thread while the tick waits
// for them; handlers that use the control's setters (which take DrawLock) must not deadlock.
TEST_F(GIFAnimatorTest, HandlersMayUseTheControlWhileTicksPaintFromTheWorker) {
    auto animator = PlacedAnimator();
    Show(*animator, SolidFrames({R, B, K}, 0));
    animator->SetLoop(false);
    animator->SetAsyncDrawing(true);
    std::atomic<int> frameChanges{0};
    std::atomic<bool> onUIThread{true};
    animator->SetOnFrameChanged([&](TObject*) {
        onUIThread = onUIThread && IsUIThread();
        animator->SetStretch(!animator->Stretch());
        ++frameChanges;
    });
    animator->SetOnStop([&](TObject*) { animator->SetCenter(true); });
    animator->SetAnimate(true);

    EXPECT_TRUE(PumpUIThreadUntil([&] { return !animator->Animate(); }, 5s));
    EXPECT_EQ(frameChanges, 3);
    EXPECT_TRUE(onUIThread);
    EXPECT_TRUE(animator->Stretch());  // toggled three times
    EXPECT_TRUE(animator->Center());
    EXPECT_EQ(animator->FrameIndex(), 0);
}

// Destruction in the middle of a tick that paints from the worker thread waits for it.
TEST_F(GIFAnimatorTest, DestructionWaitsForATickInProgress) {
    auto animator = PlacedAnimator();
    Show(*animator, Animation{4,
                              4,
                              kColors,
                              W,
                              {WithDelay(SeeThrough(Solid(1, 1, 2, 2, R)), 0),
                               WithDelay(SeeThrough(Solid(0, 0, 2, 2, B)), 0)}});
    std::atomic<bool> tickPainting{false};
    std::atomic<bool> tickFinished{false};
    // The transparent picture makes each paint draw the form beneath it, on the painting thread.
    form_.SetOnPaint([&](TObject*) {
        if (IsUIThread()) return;
        tickPainting = true;
        std::this_thread::sleep_for(50ms);
        tickFinished = true;
    });
    animator->SetAsyncDrawing(true);
    animator->SetAnimate(true);
    ASSERT_TRUE(PumpUIThreadUntil([&] { return tickPainting.load(); }, 5s));
    animator.reset();
    EXPECT_TRUE(tickFinished);
    form_.SetOnPaint(nullptr);
}

// A form that notes whether a tick was still painting when its own destructor began.
class TPlayingForm : public TForm {
public:
    TPlayingForm(const std::atomic<int>& ticksPainting, std::atomic<int>& overlaps)
        : TForm(nullptr), ticksPainting_(ticksPainting), overlaps_(overlaps) {}
    ~TPlayingForm() override {
        if (ticksPainting_ > 0) ++overlaps_;
    }

private:
    const std::atomic<int>& ticksPainting_;
    std::atomic<int>& overlaps_;
};

// A form freed while its animator's tick paints it from the worker thread (the see-through
// picture makes each tick paint the form beneath it, calling into the form): the tick ends
// before the form's first destructor runs. Under the thread sanitizer this is also the check
// that no tick races with the destructor chain of the form, cycle after cycle.
TEST_F(GIFAnimatorTest, AFormFreedInMidTickWaitsForTheTickBeforeItsDestructorsRun) {
    const std::unique_ptr<TGIFImage> image =
        gif_fixture::Load(Animation{4,
                                    4,
                                    kColors,
                                    W,
                                    {WithDelay(SeeThrough(Solid(1, 1, 2, 2, R)), 0),
                                     WithDelay(SeeThrough(Solid(0, 0, 2, 2, B)), 0)}});
    std::atomic<int> ticksPainting{0};
    std::atomic<int> overlaps{0};
    constexpr int kCycles = 50;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        auto* form = new TPlayingForm(ticksPainting, overlaps);
        form->SetClientWidth(40);
        form->SetClientHeight(30);
        form->HandleNeeded();
        std::atomic<bool> tickPainted{false};
        form->SetOnPaint([&](TObject*) {
            if (IsUIThread()) return;
            ++ticksPainting;
            tickPainted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + cycle % 4 * 5));
            --ticksPainting;
        });
        auto* animator = new TGIFAnimator(form);
        animator->SetAutoSize(false);
        animator->SetBounds(0, 0, 8, 8);
        animator->SetParent(form);
        animator->SetImage(image.get());
        animator->SetAsyncDrawing(true);
        animator->SetAnimate(true);
        ASSERT_TRUE(PumpUIThreadUntil([&] { return tickPainted.load(); }, 10s))
            << "no tick painted in cycle " << cycle;
        delete form;
    }
    EXPECT_EQ(overlaps, 0) << "a tick still painted when the form's destructor began";
}

// Under the thread sanitizer: the UI thread changes everything it may while ticks paint from
// the worker thread (and from a second painter), then destroys controls in mid-playback.
TEST_F(GIFAnimatorTest, StressSettersImagesAndDestructionDuringPlayback) {
    const Animation first = SolidFrames({R, B, K}, 0);
    const Animation second{4,
                           4,
                           kColors,
                           W,
                           {WithDelay(SeeThrough(Solid(1, 1, 2, 2, R)), 0),
                            WithDelay(SeeThrough(Solid(0, 0, 3, 2, B)), 0),
                            WithDelay(SeeThrough(Solid(2, 1, 2, 3, K)), 0)}};
    const std::unique_ptr<TGIFImage> images[] = {gif_fixture::Load(first),
                                                 gif_fixture::Load(second)};

    auto animator = PlacedAnimator();
    std::atomic<int> handled{0};
    animator->SetOnFrameChanged([&](TObject*) { ++handled; });
    animator->SetImage(images[0].get());
    animator->SetAsyncDrawing(true);
    animator->SetAnimate(true);

    std::atomic<bool> stop{false};
    std::atomic<int> extraTicks{0};
    std::thread painter([&] {
        while (!stop) {
            animator->AdvanceFrame(nullptr);
            ++extraTicks;
            std::this_thread::sleep_for(2ms);
        }
    });
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        animator->SetStretch(round % 2 == 0);
        animator->SetCenter(round % 3 == 0);
        animator->SetTransparent(round % 5 != 0);
        if (round % 7 == 0) animator->SetImage(images[round / 7 % 2].get());
        animator->SetFrameIndex(round % 4);
        if (round % 11 == 0) animator->SetAsyncDrawing(round % 22 != 0);
        if (round % 13 == 0) animator->Repaint();
        PumpFor(3ms);
    }
    stop = true;
    // The painter's hand-overs need the UI thread until it has ended.
    std::atomic<bool> painterEnded{false};
    std::thread joiner([&] {
        painter.join();
        painterEnded = true;
    });
    EXPECT_TRUE(PumpUIThreadUntil([&] { return painterEnded.load(); }, 5s));
    joiner.join();
    EXPECT_GT(extraTicks, 10);
    EXPECT_GT(handled, 10);
    animator.reset();

    // Controls destroyed in mid-playback, again and again: each one has ticked, and its ticks
    // keep coming when it goes.
    for (int round = 0; round < 10; ++round) {
        std::atomic<int> changes{0};  // outlives the control, whose going may still hand one over
        auto playing = PlacedAnimator();
        playing->SetImage(images[round % 2].get());
        playing->SetAsyncDrawing(true);
        playing->SetAnimate(true);
        playing->SetOnFrameChanged([&](TObject*) { ++changes; });
        ASSERT_TRUE(PumpUIThreadUntil([&] { return changes.load() >= 1 + round % 3; }, 10s))
            << "round " << round;
        EXPECT_TRUE(playing->Animate()) << "round " << round;
    }
}

}  // namespace gif_animator_test
