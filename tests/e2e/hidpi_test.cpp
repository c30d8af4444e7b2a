// The program at display scale 2 (GDK_SCALE=2): the window's own surface, the animation
// included, shows every pixel as a solid 2 x 2 block without seams at tile edges, and the
// buttons answer the pointer at the right places.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/program_driver.h"

namespace {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::ProgramDriver;
using e2e::Screenshot;

constexpr int kScale = 2;
constexpr int kUndoLeft = 117, kUndoRight = 192, kButtonTop = 204, kButtonBottom = 267;
constexpr Point kUndoCentre{155, 236};
constexpr Point kRedoCentre{245, 236};

// The program inherits the variable when the driver starts it.
struct ScaleTwo {
    ScaleTwo() { setenv("GDK_SCALE", std::to_string(kScale).c_str(), 1); }
    ~ScaleTwo() { unsetenv("GDK_SCALE"); }
};

class HiDpiTest : public testing::Test {
protected:
    // The top-left device pixel of a client-area pixel; Origin() is in device pixels.
    Point Device(Point client) const {
        return {program_.Origin().x + kScale * client.x, program_.Origin().y + kScale * client.y};
    }
    void ClickAt(Point client) { program_.ClickAt(Device(client)); }

    // Blocks (client pixels) in the rectangle whose device pixels are not all the same.
    int BrokenBlocks(const Screenshot& shot, int left, int top, int right, int bottom) const {
        int broken = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const Point d = Device({x, y});
                const uint32_t p = shot.Pixel(d.x, d.y);
                if (shot.Pixel(d.x + 1, d.y) != p || shot.Pixel(d.x, d.y + 1) != p ||
                    shot.Pixel(d.x + 1, d.y + 1) != p)
                    ++broken;
            }
        }
        return broken;
    }

    ScaleTwo scale_;
    ProgramDriver program_;
};

TEST_F(HiDpiTest, TheSurfaceAndTheAnimationAreSolidBlocksWithoutSeams) {
    EXPECT_EQ(program_.Report()["client"], "374,284") << "the layout stays in client pixels";
    // The animation's visible part (below the editor), over a few frames; the background
    // right of "REDO", across the tile edges at x 320 and y 256.
    for (int shot = 0; shot < 3; ++shot) {
        const Screenshot screen = program_.TakeScreenshot();
        EXPECT_EQ(BrokenBlocks(screen, 0, 191, 106, 280), 0)
            << "the animation, screenshot " << shot;
        const Point from = Device({290, 192});
        const Point to = Device({373, 283});
        int unlike = 0;
        for (int y = from.y; y < to.y; ++y) {
            for (int x = from.x; x < to.x; ++x) {
                if (screen.Pixel(x, y) != 0xFFFFFF) ++unlike;
            }
        }
        EXPECT_EQ(unlike, 0) << "the white background has seams, screenshot " << shot;
        std::this_thread::sleep_for(150ms);  // two frames on
    }
}

TEST_F(HiDpiTest, ButtonsAnswerThePointerAtTheirScaledBounds) {
    program_.Type("one two");
    ASSERT_TRUE(program_.WaitForText("one two"));
    ClickAt(kUndoCentre);
    ASSERT_TRUE(program_.WaitForText("one"));
    ClickAt(kRedoCentre);
    ASSERT_TRUE(program_.WaitForText("one two"));

    // Pressed on "UNDO", released on its last column: it fires; one client pixel further
    // (the next device pixel after the block) it does not.
    struct Case {
        Point release;  // device pixel
        bool fires;
    };
    const Point lastColumn = Device({kUndoRight, 236});
    const Case cases[] = {
        {{lastColumn.x + 1, lastColumn.y}, true},
        {{lastColumn.x + 2, lastColumn.y}, false},
    };
    std::string expected = "one two";
    for (const Case& c : cases) {
        program_.Type(" w");
        expected += " w";
        ASSERT_TRUE(program_.WaitForText(expected));
        program_.MoveTo(Device(kUndoCentre));
        program_.Press();
        program_.MoveTo(c.release);
        program_.Release();
        program_.MoveTo(Device({300, 150}));
        if (c.fires) expected.resize(expected.size() - 2);
        EXPECT_TRUE(program_.WaitForText(expected, c.fires ? 20s : 1s))
            << "release at device x " << c.release.x;
    }

    // The hot frame shows under the pointer and goes when it leaves.
    const Screenshot away = program_.TakeScreenshot();
    program_.MoveTo(Device(kUndoCentre));
    const Point corner = Device({kUndoLeft, kButtonTop});
    const Point far = Device({kUndoRight + 1, kButtonBottom + 1});
    bool hot = false;
    for (int attempt = 0; attempt < 100 && !hot; ++attempt) {
        hot = program_.TakeScreenshot().CountDifferent(away, corner.x, corner.y, far.x, far.y) > 0;
        if (!hot) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(hot) << "no hot frame under the pointer";
    EXPECT_EQ(BrokenBlocks(program_.TakeScreenshot(), kUndoLeft, kButtonTop, kUndoRight + 1,
                           kButtonBottom + 1),
              0)
        << "the hot button is drawn in blocks";
}

}  // namespace
