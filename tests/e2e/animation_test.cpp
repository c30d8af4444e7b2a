// The animation in the window's lower-left corner, watched on screenshots: which frame is on
// the screen is found by comparing the area with every frame of the embedded animation,
// composed here from giflib's reading of it. Timing is judged on the ticks the program's test
// build reports, with their own timestamps, not on when screenshots were taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded_assets.h"
#include "e2e/button_layout.h"
#include "e2e/desktop_settings.h"
#include "e2e/program_driver.h"
#include "support/giflib_composition.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::ProgramDriver;
using e2e::Screenshot;
using namespace e2e::layout;

// The animation control's place in the client area; its top 10 rows lie under the editor.
constexpr int kLeft = 0, kTop = 180, kWidth = 106, kHeight = 100;
constexpr int kHiddenRows = 10;
constexpr double kFrameDelayMs = 70;

// Every frame of the embedded animation as the window shows it, composed apart from the
// program (from giflib's reading, with the format's own disposal rules), so that a fault in the
// program's composition cannot move both sides. 0xRRGGBB, row by row.
class AnimationFrames {
public:
    AnimationFrames() {
        for (const Picture& picture : GiflibComposedFrames(AnimationGif())) {
            std::vector<uint32_t> pixels;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const Rgb& color = picture.At(x, y);
                    pixels.push_back(uint32_t{color.r} << 16 | uint32_t{color.g} << 8 | color.b);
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

// A screenshot and the frame it shows.
struct Sighting {
    Screenshot screen;
    int frame;
};

// A screenshot once what the program has done so far is on the screen.
Sighting LookAt(ProgramDriver& program) {
    program.WaitForRepaint();
    Screenshot screen = program.TakeScreenshot();
    const int frame = Frames().Identify(screen, program.Origin());
    return {std::move(screen), frame};
}

class AnimationTest : public ::testing::Test {
protected:
    AnimationTest() { Frames(); }  // composed before the program starts

    Sighting Look() { return LookAt(*program_); }

    // Waits until the timer has ticked count times in all.
    e2e::State WaitForTicks(int count) {
        return program_->WaitFor(std::to_string(count) + " ticks of the animation",
                                 [&](auto& s) { return std::atoi(s["ticks"].c_str()) >= count; });
    }

    // Frames played from a to b, which lie less than one pass apart.
    static int FramesBetween(int a, int b) {
        const int count = Frames().Count();
        return ((b - a) % count + count) % count;
    }

    // The editor's rows over the area: x 0 to 105, client rows 180 to 189.
    static int HiddenRowsDiffer(const Sighting& a, const Sighting& b, e2e::Point origin) {
        return a.screen.CountDifferent(b.screen, origin.x + kLeft, origin.y + kTop,
                                       origin.x + kLeft + kWidth, origin.y + kTop + kHiddenRows);
    }

    std::unique_ptr<ProgramDriver> program_ = std::make_unique<ProgramDriver>();
};

TEST_F(AnimationTest, StartsAtFrameZeroThenTicksEveryFrameDelayAfterTheTickBefore) {
    // Before the first tick the area shows frame 0, not the stored frame 95.
    auto state = program_->Report();
    if (state["ticks"] == "0") {
        EXPECT_EQ(state["frame"], "0");
        const Sighting first = Look();
        if (program_->Report()["ticks"] == "0") {
            EXPECT_EQ(first.frame, 0);
        }
    }

    // Sixty ticks of playback: about four seconds, well under one pass of the animation. Ticks
    // that come while the window is still being made (a slow start) leave frame 0 as it is.
    state = program_->WaitFor("sixty ticks of playback", [](auto& s) {
        const std::vector<e2e::Tick> ticks = e2e::TicksOf(s);
        return std::count_if(ticks.begin(), ticks.end(),
                             [](const e2e::Tick& t) { return t.frame != 0; }) >= 60;
    });
    const std::vector<e2e::Tick> ticks = e2e::TicksOf(state);
    ASSERT_EQ(std::to_string(ticks.size()), state["ticks"]) << "the log lost ticks";
    const auto firstMove =
        std::find_if(ticks.begin(), ticks.end(), [](const e2e::Tick& t) { return t.frame != 0; });
    ASSERT_NE(firstMove, ticks.end());
    const size_t playing = static_cast<size_t>(firstMove - ticks.begin());

    // Playback leaves frame 0 for frame 1, not for the frame after the stored frame 95, and
    // not before playback was switched on while the description was read.
    EXPECT_EQ(firstMove->frame, 1);
    const double firstMoveAfterStartMs =
        (firstMove->startUs - std::atoll(state["started_us"].c_str())) / 1000.0;
    EXPECT_GT(firstMoveAfterStartMs, 0);

    // From then on each tick shows the next frame and waits the frame's delay from the end of
    // the tick before it: the interval is the delay plus the tick's own time. A loaded machine
    // wakes the timer late, never early, so each wait is checked from below and the average
    // from above.
    double totalWaitMs = 0;
    for (size_t i = playing + 1; i < ticks.size(); ++i) {
        const double waitMs = (ticks[i].startUs - ticks[i - 1].endUs) / 1000.0;
        EXPECT_GE(waitMs, kFrameDelayMs - 1) << "tick " << i << " came early";
        EXPECT_EQ(ticks[i].frame, (ticks[i - 1].frame + 1) % Frames().Count()) << "tick " << i;
        totalWaitMs += waitMs;
    }
    const double averageWaitMs = totalWaitMs / static_cast<double>(ticks.size() - playing - 1);
    EXPECT_LE(averageWaitMs, kFrameDelayMs * 1.5);
    RecordProperty("average_wait_ms", std::to_string(averageWaitMs));
    RecordProperty("ticks_before_the_first_move", std::to_string(playing));
    RecordProperty("first_move_after_start_ms", std::to_string(firstMoveAfterStartMs));
}

TEST_F(AnimationTest, TheScreenShowsTheFrameTheProgramIsAt) {
    WaitForTicks(2);
    for (int i = 0; i < 5; ++i) {
        // The frame of the last finished tick, not the program's frame index: a tick moves the
        // index first and paints after, so a present during its paint still shows the frame
        // before.
        const std::vector<e2e::Tick> ticks = e2e::TicksOf(program_->Report());
        ASSERT_FALSE(ticks.empty());
        const int before = ticks.back().frame;
        const Sighting seen = Look();
        const int after = std::atoi(program_->Report()["frame"].c_str());
        ASSERT_GE(seen.frame, 0) << "the area shows no frame of the animation";
        EXPECT_LE(FramesBetween(before, seen.frame), FramesBetween(before, after))
            << "the screen shows frame " << seen.frame << " while the program went from " << before
            << " to " << after;
    }
}

TEST_F(AnimationTest, TheTopTenRowsStayUnderTheEditor) {
    ASSERT_TRUE(Frames().ReachesIntoHiddenRows())
        << "no frame of the animation reaches the rows under the editor: nothing to check";
    const e2e::Point origin = program_->Origin();
    const Sighting reference = Look();
    std::vector<int> framesSeen;
    for (int i = 0; i < 6; ++i) {
        // A new tick each time, so that each screenshot can show another frame.
        WaitForTicks(std::atoi(program_->Report()["ticks"].c_str()) + 1);
        const Sighting now = Look();
        framesSeen.push_back(now.frame);
        EXPECT_EQ(HiddenRowsDiffer(reference, now, origin), 0) << "at frame " << now.frame;
        // The editor's white inside and its border row at the bottom (client row 189).
        EXPECT_EQ(now.screen.Pixel(origin.x + 50, origin.y + kTop + 5), 0xFFFFFFu);
        EXPECT_NE(now.screen.Pixel(origin.x + 50, origin.y + kTop + kHiddenRows - 1), 0xFFFFFFu);
    }
    EXPECT_NE(framesSeen.front(), framesSeen.back());
}

TEST_F(AnimationTest, TypingUndoAndRedoKeepWorkingWhileItPlays) {
    const int ticksBefore = std::atoi(WaitForTicks(1)["ticks"].c_str());
    program_->Type("one two three");
    ASSERT_TRUE(program_->WaitForText("one two three"));
    program_->ClickAt(program_->At(kUndoCentre.x, kUndoCentre.y));
    ASSERT_TRUE(program_->WaitForText("one two"));
    program_->ClickAt(program_->At(kRedoCentre.x, kRedoCentre.y));
    ASSERT_TRUE(program_->WaitForText("one two three"));
    // The animation goes on playing after the editor's work: a few more ticks come. (Typing is
    // too quick now to count on the ticks that fall within it.)
    auto state = WaitForTicks(ticksBefore + 4);
    EXPECT_GT(std::atoi(state["ticks"].c_str()), ticksBefore + 3)
        << "the animation stood still while the editor worked";
    // The editor kept the focus: the animation never takes it.
    EXPECT_EQ(state["focused"], "1");
    EXPECT_GE(Look().frame, 0);
}

TEST_F(AnimationTest, AWindowHiddenAndShownAgainIsWholeAgainAndGoesOnPlaying) {
    const e2e::Point origin = program_->Origin();
    // Unmapped, the window's pixels are gone from the screen; mapped again, the program must
    // show them anew from its own picture of the window, not only the animation's part.
    program_->Xdotool({"search", "--onlyvisible", "--name", "^Form1$", "windowunmap", "--sync",
                       "%1", "windowmap", "--sync", "%1"});
    // The window's exposure reached the program before the pointer moves that follow it.
    program_->Sync();
    const Sighting shown = Look();
    EXPECT_GE(shown.frame, 0) << "the area shows no frame of the animation";
    // The rest of the window is back as well: the buttons and the window's white.
    EXPECT_EQ(shown.screen.Pixel(origin.x + 120, origin.y + 207), 0xF0F0F0u);
    EXPECT_EQ(shown.screen.Pixel(origin.x + 300, origin.y + 230), 0xFFFFFFu);
    // And it goes on playing.
    WaitForTicks(std::atoi(program_->Report()["ticks"].c_str()) + 3);
    const Sighting later = Look();
    EXPECT_GE(later.frame, 0);
    EXPECT_NE(later.frame, shown.frame);
}

// The desktop's "reduce animation" (XSETTINGS Gtk/EnableAnimations from a settings daemon):
// while it asks for no animations the animation shows one frame still, its timer stopped; when
// it allows them again the animation plays on from that frame.
class ReducedAnimationTest : public ::testing::Test {
protected:
    ReducedAnimationTest() { Frames(); }

    // Over more than a dozen frames' time, no tick and the same picture on the screen.
    void ExpectStillAt(int frame) {
        const e2e::State before = program_.Report();
        ASSERT_EQ(before.at("animate"), "0");
        EXPECT_EQ(before.at("frame"), std::to_string(frame));
        const Sighting first = LookAt(program_);
        EXPECT_EQ(first.frame, frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(kFrameDelayMs * 15)));
        const Sighting second = LookAt(program_);
        const e2e::State after = program_.Report();
        EXPECT_EQ(after.at("ticks"), before.at("ticks")) << "the timer ticked";
        EXPECT_EQ(after.at("frame"), std::to_string(frame));
        const e2e::Point o = program_.Origin();
        EXPECT_EQ(first.screen.CountDifferent(second.screen, o.x + kLeft, o.y + kTop,
                                              o.x + kLeft + kWidth, o.y + kTop + kHeight),
                  0)
            << "the picture changed";
    }

    // Animations allowed again: the first tick after the ones before shows the frame after.
    void ExpectPlayingOnFrom(int frame) {
        const int ticksBefore = std::atoi(program_.Report().at("ticks").c_str());
        settings_.ChangeXSettings(program_, kAnimationsOn);
        const e2e::State state = program_.WaitFor("three ticks of playback", [&](e2e::State& s) {
            return std::atoi(s["ticks"].c_str()) >= ticksBefore + 3;
        });
        EXPECT_EQ(state.at("animate"), "1");
        const std::vector<e2e::Tick> ticks = e2e::TicksOf(state);
        const size_t newTicks = static_cast<size_t>(std::atoi(state.at("ticks").c_str()) - ticksBefore);
        ASSERT_GE(ticks.size(), newTicks);
        EXPECT_EQ(ticks[ticks.size() - newTicks].frame, (frame + 1) % Frames().Count());
        const Sighting moving = LookAt(program_);
        EXPECT_GE(moving.frame, 0);
        EXPECT_NE(moving.frame, frame);
    }

    static constexpr const char* kAnimationsOff = "Gtk/EnableAnimations 0";
    static constexpr const char* kAnimationsOn = "Gtk/EnableAnimations 1";
    e2e::DesktopSettings settings_{"", kAnimationsOff};
    ProgramDriver program_{
        ProgramDriver::Start::kMainWindow, {}, settings_.Environment(), settings_.Companions()};
};

TEST_F(ReducedAnimationTest, StandsStillWhileTheDesktopAsksAndPlaysOnFromThereAfter) {
    {
        SCOPED_TRACE("started with animations off: the first frame");
        ExpectStillAt(0);
        ExpectPlayingOnFrom(0);
    }
    {
        SCOPED_TRACE("switched off while it plays: the frame it was at");
        settings_.ChangeXSettings(program_, kAnimationsOff);
        const e2e::State state = program_.WaitFor(
            "playback switched off", [](e2e::State& s) { return s["animate"] == "0"; });
        const int frame = std::atoi(state.at("frame").c_str());
        ExpectStillAt(frame);
        ExpectPlayingOnFrom(frame);
    }
}

}  // namespace
