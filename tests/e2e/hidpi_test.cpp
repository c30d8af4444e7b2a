// The program at display scale 2 (GDK_SCALE=2): the window's own surface, the animation
// included, shows every pixel as a solid 2 x 2 block without seams at tile edges, the buttons'
// captions are drawn at the device's resolution (at scale 3 too), and the buttons answer the
// pointer at the right places.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "e2e/button_layout.h"
#include "e2e/program_driver.h"

namespace {

using e2e::Point;
using e2e::ProgramDriver;
using e2e::Screenshot;

constexpr int kScale = 2;
using namespace e2e::layout;
// Where a caption lies in its button, with room to spare (a press moves it a pixel): right of
// and below the button's top-left corner, up to its bottom-right.
constexpr int kCaptionLeft = 12, kCaptionTop = 20, kCaptionRight = 64, kCaptionBottom = 44;

// The driver reads the scale from the environment and hands it to the program. The suite may
// run at scale 2 as a whole; whatever the test found there is put back.
class DisplayScale {
public:
    explicit DisplayScale(int scale) {
        if (const char* value = std::getenv("GDK_SCALE")) before_ = value;
        setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    }
    ~DisplayScale() {
        if (before_) {
            setenv("GDK_SCALE", before_->c_str(), 1);
        } else {
            unsetenv("GDK_SCALE");
        }
    }
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

private:
    std::optional<std::string> before_;
};

// Whether a client pixel of a button lies in its caption's part.
bool InCaption(int buttonLeft, int x, int y) {
    return x >= buttonLeft + kCaptionLeft && x < buttonLeft + kCaptionRight &&
           y >= kButtonTop + kCaptionTop && y < kButtonTop + kCaptionBottom;
}

// The device pixels darker than half in a client rectangle, as a box in device pixels.
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
InkBox DarkBox(const Screenshot& shot, const ProgramDriver& program, int left, int top, int right,
               int bottom) {
    InkBox box;
    const Point from = program.DeviceAt(left, top);
    const Point to = program.DeviceAt(right, bottom);
    for (int y = from.y; y < to.y; ++y) {
        for (int x = from.x; x < to.x; ++x) {
            const uint32_t p = shot.DevicePixel(x, y);
            if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) >= 3 * 128) continue;
            box = {std::min(box.left, x - from.x), std::min(box.top, y - from.y),
                   std::max(box.right, x - from.x + 1), std::max(box.bottom, y - from.y + 1)};
        }
    }
    return box;
}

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

    DisplayScale scale_{kScale};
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

    // The hot frame shows under the pointer, the pressed look while the button is held: both
    // drawn in blocks but for their captions, which stay finer than blocks.
    const Screenshot away = program_.TakeScreenshot();
    MoveTo(kUndoCentre);
    const Point corner = Device({kUndoLeft, kButtonTop});
    const Point far = Device({kUndoRight + 1, kButtonBottom + 1});
    const auto expectBlocksButTheCaption = [&](const Screenshot& shot, const char* look) {
        EXPECT_EQ(
            BrokenBlocks(shot, kUndoLeft, kButtonTop, kUndoRight + 1, kButtonTop + kCaptionTop) +
                BrokenBlocks(shot, kUndoLeft, kButtonTop + kCaptionBottom, kUndoRight + 1,
                             kButtonBottom + 1) +
                BrokenBlocks(shot, kUndoLeft, kButtonTop, kUndoLeft + kCaptionLeft,
                             kButtonBottom + 1) +
                BrokenBlocks(shot, kUndoLeft + kCaptionRight, kButtonTop, kUndoRight + 1,
                             kButtonBottom + 1),
            0)
            << "the " << look << " button is drawn in blocks";
        EXPECT_GT(BrokenBlocks(shot, kUndoLeft + kCaptionLeft, kButtonTop + kCaptionTop,
                               kUndoLeft + kCaptionRight, kButtonTop + kCaptionBottom),
                  0)
            << "the " << look << " button's caption is drawn in blocks";
    };
    const Screenshot hot = program_.WaitForScreen("a hot frame under the pointer", [&](auto& s) {
        return DevicePixelsDifferent(s, away, corner, far) > 0;
    });
    expectBlocksButTheCaption(program_.TakeScreenshot(), "hot");
    program_.Press();
    program_.WaitForScreen("the pressed look",
                           [&](auto& s) { return DevicePixelsDifferent(s, hot, corner, far) > 0; });
    expectBlocksButTheCaption(program_.TakeScreenshot(), "pressed");
    MoveTo({60, 236});  // released outside: no click
    program_.Release();
}

class CaptionScaleTest : public testing::TestWithParam<int> {};

// Each caption's pixels are finer than the blocks, its ink lies where the scale-1 caption's does,
// and everything else of the buttons is the scale-1 picture in blocks.
TEST_P(CaptionScaleTest, CaptionsAreDrawnAtTheDeviceResolutionAndNothingElseMoves) {
    const int scale = GetParam();
    // The window once both buttons show their faces.
    const auto buttonsShown = [](ProgramDriver& program) {
        program.WaitForRepaint();
        return program.WaitForScreen("both buttons", [&](const Screenshot& s) {
            return s.Pixel(program.At(kUndoLeft + 3, kButtonTop + 3).x,
                           program.At(kUndoLeft + 3, kButtonTop + 3).y) == 0xF0F0F0 &&
                   s.Pixel(program.At(kRedoLeft + 3, kButtonTop + 3).x,
                           program.At(kRedoLeft + 3, kButtonTop + 3).y) == 0xF0F0F0;
        });
    };
    std::optional<Screenshot> unscaled;
    Point unscaledOrigin{0, 0};
    {
        DisplayScale one(1);
        ProgramDriver program;
        unscaled = buttonsShown(program);
        unscaledOrigin = program.Origin();
    }
    DisplayScale scaled(scale);
    ProgramDriver program;
    ASSERT_EQ(program.Scale(), scale);
    const Screenshot shot = buttonsShown(program);

    for (const int buttonLeft : {kUndoLeft, kRedoLeft}) {
        SCOPED_TRACE(buttonLeft == kUndoLeft ? "UNDO" : "REDO");
        int moved = 0;
        int fine = 0;
        for (int y = kButtonTop; y <= kButtonBottom; ++y) {
            for (int x = buttonLeft; x < buttonLeft + 76; ++x) {
                const uint32_t before = unscaled->Pixel(unscaledOrigin.x + x, unscaledOrigin.y + y);
                const Point d = program.DeviceAt(x, y);
                bool block = true;
                bool same = true;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const uint32_t p = shot.DevicePixel(d.x + dx, d.y + dy);
                        block = block && p == shot.DevicePixel(d.x, d.y);
                        same = same && p == before;
                    }
                }
                if (InCaption(buttonLeft, x, y)) {
                    if (!block) ++fine;
                } else if (!same) {
                    ++moved;
                }
            }
        }
        EXPECT_EQ(moved, 0) << "device pixels outside the caption unlike the scale-1 picture";
        EXPECT_GT(fine, 20) << "caption pixels finer than a block";

        // The same text: its ink, measured in device pixels, where scale 1 puts it.
        const int left = buttonLeft + kCaptionLeft, top = kButtonTop + kCaptionTop;
        const int right = buttonLeft + kCaptionRight, bottom = kButtonTop + kCaptionBottom;
        const InkBox fineInk = DarkBox(shot, program, left, top, right, bottom);
        InkBox blockInk;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const uint32_t p = unscaled->Pixel(unscaledOrigin.x + x, unscaledOrigin.y + y);
                if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) >= 3 * 128) continue;
                blockInk = {std::min(blockInk.left, (x - left) * scale),
                            std::min(blockInk.top, (y - top) * scale),
                            std::max(blockInk.right, (x - left + 1) * scale),
                            std::max(blockInk.bottom, (y - top + 1) * scale)};
            }
        }
        ASSERT_GE(blockInk.right, 0) << "no caption at scale 1";
        EXPECT_NEAR(fineInk.left, blockInk.left, scale);
        EXPECT_NEAR(fineInk.top, blockInk.top, scale);
        EXPECT_NEAR(fineInk.right, blockInk.right, scale);
        EXPECT_NEAR(fineInk.bottom, blockInk.bottom, scale);
    }
}

INSTANTIATE_TEST_SUITE_P(WholeScales, CaptionScaleTest, testing::Values(2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

}  // namespace
