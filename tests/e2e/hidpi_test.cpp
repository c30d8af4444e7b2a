// The program at display scale 2 (GDK_SCALE=2): the window's own surface, the animation
// included, shows every pixel as a solid 2 x 2 block without seams at tile edges, and the
// buttons answer the pointer at the right places.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "e2e/program_driver.h"

namespace {

using e2e::Point;
using e2e::ProgramDriver;
using e2e::Screenshot;

constexpr int kScale = 2;
constexpr int kUndoLeft = 117, kUndoRight = 192, kButtonTop = 204, kButtonBottom = 267;
constexpr Point kUndoCentre{155, 236};
constexpr Point kRedoCentre{245, 236};

// The driver reads the scale from the environment and hands it to the program. The suite may
// run at scale 2 as a whole; whatever the test found there is put back.
class ScaleTwo {
public:
    ScaleTwo() {
        if (const char* value = std::getenv("GDK_SCALE")) before_ = value;
        setenv("GDK_SCALE", std::to_string(kScale).c_str(), 1);
    }
    ~ScaleTwo() {
        if (before_) {
            setenv("GDK_SCALE", before_->c_str(), 1);
        } else {
            unsetenv("GDK_SCALE");
        }
    }
    ScaleTwo(const ScaleTwo&) = delete;
    ScaleTwo& operator=(const ScaleTwo&) = delete;

private:
    std::optional<std::string> before_;
};

// Device pixels in [from, to) that differ between two screenshots.
int DevicePixelsDifferent(const Screenshot& a, const Screenshot& b, Point from, Point to) {
    int count = 0;
    for (int y = from.y; y < to.y; ++y) {
        for (int x = from.x; x < to.x; ++x) {
            if (a.DevicePixel(x, y) != b.DevicePixel(x, y)) ++count;
        }
    }
    return count;
}

class HiDpiTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(program_.Scale(), kScale); }

    // The top-left device pixel of a client-area pixel.
    Point Device(Point client) const { return program_.DeviceAt(client.x, client.y); }
    void ClickAt(Point client) { program_.ClickAt(program_.At(client.x, client.y)); }
    void MoveTo(Point client) { program_.MoveTo(program_.At(client.x, client.y)); }

    // Blocks (client pixels) in the rectangle whose device pixels are not all the same.
    int BrokenBlocks(const Screenshot& shot, int left, int top, int right, int bottom) const {
        int broken = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const Point d = Device({x, y});
                const uint32_t p = shot.DevicePixel(d.x, d.y);
                if (shot.DevicePixel(d.x + 1, d.y) != p || shot.DevicePixel(d.x, d.y + 1) != p ||
                    shot.DevicePixel(d.x + 1, d.y + 1) != p)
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
                if (screen.DevicePixel(x, y) != 0xFFFFFF) ++unlike;
            }
        }
        EXPECT_EQ(unlike, 0) << "the white background has seams, screenshot " << shot;
        // Two frames on, and on the screen.
        const int ticks = std::atoi(program_.Report()["ticks"].c_str());
        program_.WaitFor("two more ticks", [&](e2e::State& state) {
            return std::atoi(state["ticks"].c_str()) >= ticks + 2;
        });
        program_.WaitForRepaint();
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
        MoveTo(kUndoCentre);
        program_.Press();
        program_.MoveToDevice(c.release);
        program_.Release();
        // Sync moves the pointer on and waits until the program has seen the release too.
        program_.Sync();
        if (c.fires) expected.resize(expected.size() - 2);
        EXPECT_EQ(program_.Text(), expected) << "release at device x " << c.release.x;
    }

    // The hot frame shows under the pointer, the pressed look while the button is held, and
    // both are drawn in blocks.
    const Screenshot away = program_.TakeScreenshot();
    MoveTo(kUndoCentre);
    const Point corner = Device({kUndoLeft, kButtonTop});
    const Point far = Device({kUndoRight + 1, kButtonBottom + 1});
    const Screenshot hot = program_.WaitForScreen("a hot frame under the pointer", [&](auto& s) {
        return DevicePixelsDifferent(s, away, corner, far) > 0;
    });
    EXPECT_EQ(BrokenBlocks(program_.TakeScreenshot(), kUndoLeft, kButtonTop, kUndoRight + 1,
                           kButtonBottom + 1),
              0)
        << "the hot button is drawn in blocks";
    program_.Press();
    program_.WaitForScreen("the pressed look",
                           [&](auto& s) { return DevicePixelsDifferent(s, hot, corner, far) > 0; });
    EXPECT_EQ(BrokenBlocks(program_.TakeScreenshot(), kUndoLeft, kButtonTop, kUndoRight + 1,
                           kButtonBottom + 1),
              0)
        << "the pressed button is drawn in blocks";
    MoveTo({60, 236});  // released outside: no click
    program_.Release();
}

}  // namespace
