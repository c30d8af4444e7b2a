// The animation in the window's lower-left corner, watched on screenshots: which frame is on
// the screen is found by comparing the area with every frame of the embedded animation,
// composed here the way the animated control composes it. So the tests measure playback by
// frame numbers over seconds, not by how fast screenshots can be taken.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anim/frame_composer.h"
#include "assets/embedded_assets.h"
#include "e2e/program_driver.h"
#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using e2e::ProgramDriver;
using e2e::Screenshot;

// The animation control's place in the client area; its top 10 rows lie under the editor.
constexpr int kLeft = 0, kTop = 180, kWidth = 106, kHeight = 100;
constexpr int kHiddenRows = 10;
constexpr double kFrameDelayMs = 70;

// Every frame of the embedded animation as the window shows it: the composed picture, whose
// see-through colour is the window's white anyway. 0xRRGGBB, row by row.
class AnimationFrames {
public:
    AnimationFrames() {
        TGIFImage image;
        TReadOnlyMemoryStream stream(AnimationGif());
        image.ReadGifStream(stream);
        TFrameComposer composer;
        for (int32_t index = 0; index < image.FrameCount(); ++index) {
            TColor transparent = clNone;
            TBitmap* picture = composer.ComposeFrame(image, index, transparent, true);
            std::vector<uint32_t> pixels;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const TColor color = picture->Canvas()->Pixel(x, y);
                    pixels.push_back(static_cast<uint32_t>(RedOf(color)) << 16 |
                                     static_cast<uint32_t>(GreenOf(color)) << 8 | BlueOf(color));
                }
            }
            frames_.push_back(std::move(pixels));
        }
    }

    int Count() const { return static_cast<int>(frames_.size()); }
    uint32_t Pixel(int frame, int x, int y) const { return frames_[frame][y * kWidth + x]; }

    // The frame the visible part of the area shows on screen, or -1 when none matches (all but
    // a few pixels, which a screenshot taken in the middle of a present may catch).
    int Identify(const Screenshot& screen, e2e::Point origin) const {
        int best = -1;
        int fewest = std::numeric_limits<int>::max();
        for (int frame = 0; frame < Count(); ++frame) {
            int mismatches = 0;
            for (int y = kHiddenRows; y < kHeight && mismatches < fewest; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const uint32_t shown = screen.Pixel(origin.x + kLeft + x, origin.y + kTop + y);
                    if (shown != Pixel(frame, x, y)) ++mismatches;
                }
            }
            if (mismatches < fewest) {
                fewest = mismatches;
                best = frame;
            }
        }
        return fewest <= kWidth * (kHeight - kHiddenRows) / 50 ? best : -1;
    }

    // Whether some frame has picture (not white) in the rows the editor covers.
    bool ReachesIntoHiddenRows() const {
        for (int frame = 0; frame < Count(); ++frame)
            for (int y = 0; y < kHiddenRows; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (Pixel(frame, x, y) != 0xFFFFFF) return true;
        return false;
    }

private:
    std::vector<std::vector<uint32_t>> frames_;
};

const AnimationFrames& Frames() {
    static const AnimationFrames frames;
    return frames;
}

// A screenshot with the moment it was taken (the middle of the time the capture took) and the
// frame it shows.
struct Sighting {
    Screenshot screen;
    Clock::time_point at;
    int frame;
};

class AnimationTest : public ::testing::Test {
protected:
    AnimationTest() { Frames(); }  // composed before the program starts

    Sighting Look() {
        const Clock::time_point before = Clock::now();
        Screenshot screen = program_->TakeScreenshot();
        const Clock::time_point after = Clock::now();
        const int frame = Frames().Identify(screen, program_->Origin());
        return {std::move(screen), before + (after - before) / 2, frame};
    }

    // Frames played from a to b, which lie less than one pass apart.
    static int FramesBetween(const Sighting& a, const Sighting& b) {
        const int count = Frames().Count();
        return ((b.frame - a.frame) % count + count) % count;
    }

    // The editor's rows over the area: x 0 to 105, client rows 180 to 189.
    static int HiddenRowsDiffer(const Sighting& a, const Sighting& b, e2e::Point origin) {
        return a.screen.CountDifferent(b.screen, origin.x + kLeft, origin.y + kTop,
                                       origin.x + kLeft + kWidth, origin.y + kTop + kHiddenRows);
    }

    const Clock::time_point started_ = Clock::now();
    std::unique_ptr<ProgramDriver> program_ = std::make_unique<ProgramDriver>();
    const Clock::time_point windowShown_ = Clock::now();  // no earlier than that
};

TEST_F(AnimationTest, StartsAtFrameZeroAboutASecondInThenShowsAFrameEvery70Ms) {
    const Sighting first = Look();
    ASSERT_GE(first.frame, 0) << "the area shows no frame of the animation";
    std::this_thread::sleep_for(std::chrono::seconds(4));
    const Sighting second = Look();
    ASSERT_GE(second.frame, 0) << "the area shows no frame of the animation";

    // Four seconds are about 57 frames: well under one pass of 133, so the count is certain.
    const int played = FramesBetween(first, second);
    ASSERT_GT(played, 0) << "the animation does not move";
    const double period = Milliseconds(second.at - first.at).count() / played;
    EXPECT_GE(period, kFrameDelayMs - 5);
    EXPECT_LE(period, kFrameDelayMs + 25) << "a tick adds its own time, but not that much";

    // Counting back from the second sighting tells when frame 0 gave way to frame 1. That is
    // about a second after the description was read, which happens after the program started
    // and before its window appeared. Had playback begun at the stored frame 95, this would
    // lie seconds before the start.
    const Clock::time_point firstChange =
        second.at - std::chrono::duration_cast<Clock::duration>(
                        Milliseconds((second.frame - 0.5) * period));
    const double firstChangeAfter = Milliseconds(firstChange - started_).count();
    // Counting back over some 57 frames carries the spread of the tick times with it: on a loaded
    // machine the estimate lands a few hundred milliseconds early. A start at frame 95 would lie
    // seconds before the start, so this bound still tells the two apart.
    EXPECT_GE(firstChangeAfter, 500);
    EXPECT_LE(Milliseconds(firstChange - windowShown_).count(), 1300);
    RecordProperty("frame_period_ms", std::to_string(period));
    RecordProperty("first_change_after_start_ms", std::to_string(firstChangeAfter));
}

TEST_F(AnimationTest, TheTopTenRowsStayUnderTheEditor) {
    ASSERT_TRUE(Frames().ReachesIntoHiddenRows())
        << "no frame of the animation reaches the rows under the editor: nothing to check";
    const e2e::Point origin = program_->Origin();
    const Sighting reference = Look();
    std::vector<int> framesSeen;
    for (int i = 0; i < 6; ++i) {
        const Sighting now = Look();
        framesSeen.push_back(now.frame);
        EXPECT_EQ(HiddenRowsDiffer(reference, now, origin), 0) << "at frame " << now.frame;
        // The editor's white inside and its border row at the bottom (client row 189).
        EXPECT_EQ(now.screen.Pixel(origin.x + 50, origin.y + kTop + 5), 0xFFFFFFu);
        EXPECT_NE(now.screen.Pixel(origin.x + 50, origin.y + kTop + kHiddenRows - 1), 0xFFFFFFu);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(framesSeen.front(), framesSeen.back());
}

TEST_F(AnimationTest, TypingUndoAndRedoKeepWorkingWhileItPlays) {
    // Playback begins about a second in; before that the area rightly stands still.
    std::this_thread::sleep_until(windowShown_ + std::chrono::milliseconds(1500));
    const Sighting before = Look();
    program_->Type("one two three");
    ASSERT_TRUE(program_->WaitForText("one two three"));
    program_->ClickAt(program_->At(155, 236));  // "UNDO"
    ASSERT_TRUE(program_->WaitForText("one two"));
    program_->ClickAt(program_->At(245, 236));  // "REDO"
    ASSERT_TRUE(program_->WaitForText("one two three"));
    const Sighting after = Look();
    EXPECT_GE(after.frame, 0);
    EXPECT_NE(after.frame, before.frame) << "the animation stood still while the editor worked";
    // The editor kept the focus: the animation never takes it.
    EXPECT_EQ(program_->State()["focused"], "1");
}

TEST_F(AnimationTest, AWindowHiddenAndShownAgainShowsTheCurrentFrameAtOnce) {
    const e2e::Point origin = program_->Origin();
    // Unmapped, the window's pixels are gone from the screen; mapped again, the program must
    // show them anew from its own picture of the window.
    program_->Xdotool({"search", "--onlyvisible", "--name", "^Form1$", "windowunmap", "--sync",
                       "%1", "sleep", "0.5", "windowmap", "--sync", "%1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const Sighting shown = Look();
    EXPECT_GE(shown.frame, 0) << "the area shows no frame of the animation";
    // The rest of the window is back as well: the buttons and the window's white.
    EXPECT_EQ(shown.screen.Pixel(origin.x + 120, origin.y + 207), 0xF0F0F0u);
    EXPECT_EQ(shown.screen.Pixel(origin.x + 300, origin.y + 230), 0xFFFFFFu);
    // And it goes on playing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Sighting later = Look();
    EXPECT_GE(later.frame, 0);
    EXPECT_NE(later.frame, shown.frame);
}

}  // namespace
