// The program on a desktop with Large Text: a settings daemon publishes a font resolution of
// 120 dpi (Xft/DPI 122880), as an X11 desktop does, at start or while the program runs. The stored
// layout was made at 96, so the window font grows from 11 to 14 pixels, a line of it from 13 to 17,
// and every control, every control's own font and the client area by 17/13: the client 374 x 284
// becomes 489 x 371, "UNDO" x 153..251 and "REDO" x 271..369 at y 267..349, the editor 488 x 248
// with 17-pixel text, the captions 14 pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "e2e/desktop_settings.h"
#include "e2e/program_driver.h"

namespace large_text_test {

using e2e::Point;
using e2e::ProgramDriver;
using e2e::Screenshot;

constexpr const char* kLargeText = "Xft/DPI 122880";
constexpr const char* kStandardText = "Xft/DPI 98304";

// A button's bounds in the client area: x left..right, y top..bottom, all inclusive.
struct Bounds {
    int left, top, right, bottom;
    Point Centre() const { return {(left + right) / 2, (top + bottom) / 2}; }
};
constexpr Bounds kUndo{153, 267, 251, 349};
constexpr Bounds kRedo{271, 267, 369, 349};
// Where the stored layout has "UNDO", and a point of it that the scaled layout leaves empty.
constexpr Bounds kStoredUndo{117, 204, 192, 267};
constexpr Bounds kStoredRedo{207, 204, 282, 267};
constexpr Point kStoredUndoOnly{130, 258};

constexpr uint32_t kButtonFace = 0xF0F0F0;
constexpr uint32_t kWhite = 0xFFFFFF;

// The width and height of the dark pixels (the ink) in a client rectangle [left, right) x
// [top, bottom); 0 x 0 when there are none.
struct Ink {
    int width = 0;
    int height = 0;
};
Ink InkIn(const Screenshot& shot, const ProgramDriver& program, int left, int top, int right,
          int bottom) {
    int minX = right, maxX = left - 1, minY = bottom, maxY = top - 1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const Point at = program.At(x, y);
            const uint32_t p = shot.Pixel(at.x, at.y);
            if ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF) >= 3 * 128) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    if (maxX < minX) return {};
    return {maxX - minX + 1, maxY - minY + 1};
}

uint32_t ClientPixel(const Screenshot& shot, const ProgramDriver& program, int x, int y) {
    const Point at = program.At(x, y);
    return shot.Pixel(at.x, at.y);
}

// The caption's ink inside a button (its frame left out) and the ink of a first line of text
// typed into the editor (the caret then waits on the second).
struct Measured {
    Ink caption;
    Ink text;
};
Measured MeasureWindow(ProgramDriver& program, const Bounds& undo, int lineHeight) {
    program.Type("Hello World");
    program.Key("Return");
    EXPECT_TRUE(program.WaitForText("Hello World\n"));
    program.WaitForRepaint();
    const Screenshot shot = program.TakeScreenshot();
    return {InkIn(shot, program, undo.left + 3, undo.top + 3, undo.right - 2, undo.bottom - 2),
            InkIn(shot, program, 2, 1, 300, lineHeight)};
}

class LargeTextTest : public testing::Test {
protected:
    e2e::DesktopSettings settings_{"", kLargeText};
    ProgramDriver program_{
        ProgramDriver::Start::kMainWindow, {}, settings_.Environment(), settings_.Companions()};
};

TEST_F(LargeTextTest, TheWindowAndItsControlsGrowByTheLineHeight) {
    e2e::State state = program_.Report();
    EXPECT_EQ(state["client"], "489,371");
    EXPECT_EQ(state["editor"], "0,0,488,248");
    const e2e::Rect window = program_.Geometry(program_.MainWindowId());
    EXPECT_EQ(window.width, 489);
    EXPECT_EQ(window.height, 371);

    // The buttons' faces fill their scaled bounds to the last pixel, and no further.
    program_.WaitForRepaint();
    const Screenshot shot = program_.WaitForScreen("both buttons", [&](const Screenshot& s) {
        return ClientPixel(s, program_, kUndo.left, kUndo.top) == kButtonFace &&
               ClientPixel(s, program_, kRedo.left, kRedo.top) == kButtonFace;
    });
    for (const Bounds& button : {kUndo, kRedo}) {
        SCOPED_TRACE("button at x " + std::to_string(button.left));
        EXPECT_EQ(ClientPixel(shot, program_, button.left, button.top), kButtonFace);
        EXPECT_EQ(ClientPixel(shot, program_, button.right, button.bottom), kButtonFace);
        EXPECT_EQ(ClientPixel(shot, program_, button.left - 1, button.top + 5), kWhite);
        EXPECT_EQ(ClientPixel(shot, program_, button.right + 1, button.top + 5), kWhite);
        EXPECT_EQ(ClientPixel(shot, program_, button.left + 5, button.bottom + 1), kWhite);
    }
}

TEST_F(LargeTextTest, TheButtonsAnswerWhereTheScaledLayoutPutsThem) {
    program_.Type("one two");
    ASSERT_TRUE(program_.WaitForText("one two"));
    // Where only the stored layout has "UNDO", a click does nothing.
    program_.ClickAt(program_.At(kStoredUndoOnly.x, kStoredUndoOnly.y));
    program_.Sync();
    EXPECT_EQ(program_.Text(), "one two");
    program_.ClickAt(program_.At(kUndo.Centre().x, kUndo.Centre().y));
    ASSERT_TRUE(program_.WaitForText("one"));
    program_.ClickAt(program_.At(kRedo.Centre().x, kRedo.Centre().y));
    ASSERT_TRUE(program_.WaitForText("one two"));

    // Pressed on "UNDO" and released on its last column or last row: it fires; one pixel
    // beyond either, it does not.
    struct Case {
        Point release;
        bool fires;
    };
    const Case cases[] = {
        {{kUndo.right, kUndo.bottom}, true},
        {{kUndo.right + 1, kUndo.Centre().y}, false},
        {{kUndo.Centre().x, kUndo.bottom + 1}, false},
    };
    std::string expected = "one two";
    for (const Case& c : cases) {
        program_.Type(" w");
        expected += " w";
        ASSERT_TRUE(program_.WaitForText(expected));
        program_.MoveTo(program_.At(kUndo.Centre().x, kUndo.Centre().y));
        program_.Press();
        program_.MoveTo(program_.At(c.release.x, c.release.y));
        program_.Release();
        program_.Sync();
        if (c.fires) expected.resize(expected.size() - 2);
        EXPECT_EQ(program_.Text(), expected)
            << "released at " << c.release.x << ", " << c.release.y;
    }
}

// The captions and the editor's text against the same window on a desktop of 96 dpi: the
// captions 14/11 as wide, the text 17/13.
TEST_F(LargeTextTest, CaptionsAndTextGrowWithTheirFonts) {
    const Measured large = MeasureWindow(program_, kUndo, 19);
    Measured stored;
    {
        ProgramDriver plain;
        EXPECT_EQ(plain.Report()["client"], "374,284");
        stored = MeasureWindow(plain, kStoredUndo, 15);
    }
    ASSERT_GT(stored.caption.width, 0) << "no caption at 96 dpi";
    ASSERT_GT(stored.text.width, 0) << "no text at 96 dpi";
    EXPECT_NEAR(double(large.caption.width) / stored.caption.width, 14.0 / 11.0, 0.07)
        << large.caption.width << " against " << stored.caption.width;
    EXPECT_NEAR(double(large.caption.height) / stored.caption.height, 14.0 / 11.0, 0.15)
        << large.caption.height << " against " << stored.caption.height;
    EXPECT_NEAR(double(large.text.width) / stored.text.width, 17.0 / 13.0, 0.07)
        << large.text.width << " against " << stored.text.width;
    EXPECT_NEAR(double(large.text.height) / stored.text.height, 17.0 / 13.0, 0.15)
        << large.text.height << " against " << stored.text.height;
}

// Large Text switched on and off again while the program runs: each time the window is laid out
// as if it had started at the new resolution, and the editor keeps what it holds.
class LiveLargeTextTest : public testing::Test {
protected:
    // The window's layout and the ink of the first line of text and of UNDO's caption, once
    // the layout for the given client size is on the screen.
    struct Look {
        e2e::State state;
        int windowWidth, windowHeight;
        Ink text, caption;
    };
    Look LookAt(const std::string& client, const Bounds& undo, int lineHeight) {
        e2e::State state = program_.WaitFor("the client area " + client,
                                            [&](e2e::State& s) { return s["client"] == client; });
        state = program_.WaitForRepaint();
        const e2e::Rect window = program_.Geometry(program_.MainWindowId());
        const Screenshot shot = program_.WaitForScreen("UNDO laid out", [&](const Screenshot& s) {
            return ClientPixel(s, program_, undo.left, undo.top) == kButtonFace &&
                   ClientPixel(s, program_, undo.right, undo.bottom) == kButtonFace &&
                   ClientPixel(s, program_, undo.right + 1, undo.bottom) == kWhite;
        });
        return {
            state, window.width, window.height, InkIn(shot, program_, 2, 1, 300, lineHeight),
            InkIn(shot, program_, undo.left + 3, undo.top + 3, undo.right - 2, undo.bottom - 2)};
    }

    e2e::DesktopSettings settings_{"", kStandardText};
    ProgramDriver program_{
        ProgramDriver::Start::kMainWindow, {}, settings_.Environment(), settings_.Companions()};
};

TEST_F(LiveLargeTextTest, TheWindowIsLaidOutAgainAtEachChangeAndTheEditorKeepsItsText) {
    // Two lines, the second partly selected, and an undo history behind them.
    program_.Type("one two");
    program_.Key("Return");
    program_.Type("three");
    const std::string text = "one two\nthree";
    ASSERT_TRUE(program_.WaitForText(text));
    program_.Key("shift+Left shift+Left");
    program_.WaitFor("the selection", [](e2e::State& s) { return s["selection"] == "11,13"; });
    Look stored = LookAt("374,284", kStoredUndo, 15);
    EXPECT_EQ(stored.state["editor"], "0,0,373,190");
    ASSERT_GT(stored.text.width, 0) << "no text at 96 dpi";
    ASSERT_GT(stored.caption.width, 0) << "no caption at 96 dpi";

    // Large Text on: the layout of a start at 120 dpi, the fonts grown with it.
    settings_.ChangeXSettings(program_, kLargeText);
    Look large = LookAt("489,371", kUndo, 19);
    EXPECT_EQ(large.state["editor"], "0,0,488,248");
    EXPECT_EQ(large.windowWidth, 489);
    EXPECT_EQ(large.windowHeight, 371);
    EXPECT_EQ(large.state["text"], text);
    EXPECT_EQ(large.state["selection"], "11,13");
    EXPECT_NEAR(double(large.text.width) / stored.text.width, 17.0 / 13.0, 0.07)
        << large.text.width << " against " << stored.text.width;
    EXPECT_NEAR(double(large.text.height) / stored.text.height, 17.0 / 13.0, 0.15)
        << large.text.height << " against " << stored.text.height;
    EXPECT_NEAR(double(large.caption.width) / stored.caption.width, 14.0 / 11.0, 0.07)
        << large.caption.width << " against " << stored.caption.width;

    // And off again: exactly the stored layout, fonts and all, not a scaling of the scaled one.
    settings_.ChangeXSettings(program_, kStandardText);
    Look back = LookAt("374,284", kStoredUndo, 15);
    EXPECT_EQ(back.state["editor"], "0,0,373,190");
    EXPECT_EQ(back.windowWidth, 374);
    EXPECT_EQ(back.windowHeight, 284);
    EXPECT_EQ(back.state["text"], text);
    EXPECT_EQ(back.state["selection"], "11,13");
    EXPECT_EQ(back.text.width, stored.text.width);
    EXPECT_EQ(back.text.height, stored.text.height);
    EXPECT_EQ(back.caption.width, stored.caption.width);
    EXPECT_EQ(back.caption.height, stored.caption.height);

    // The undo history lived through both changes: UNDO takes back the typing, REDO brings it
    // back, the buttons where the stored layout has them.
    program_.ClickAt(program_.At(kStoredUndo.Centre().x, kStoredUndo.Centre().y));
    const e2e::State undone =
        program_.WaitFor("the typing taken back", [&](e2e::State& s) { return s["text"] != text; });
    EXPECT_TRUE(text.starts_with(undone.at("text"))) << undone.at("text");
    program_.ClickAt(program_.At(kStoredRedo.Centre().x, kStoredRedo.Centre().y));
    EXPECT_TRUE(program_.WaitForText(text));
}

// Text three panes tall, scrolled to its middle: at 120 dpi and back the same line comes to rest
// at the top of the pane.
TEST_F(LiveLargeTextTest, TheEditorKeepsItsScrollPosition) {
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        program_.Type("line " + std::to_string(i));
        program_.Key("Return");
        text += "line " + std::to_string(i) + "\n";
    }
    ASSERT_TRUE(program_.WaitForText(text));
    program_.Key("ctrl+Home");
    for (int i = 0; i < 25; ++i) program_.Key("Down");
    // Lines 1 to 9 take 7 characters each, the rest 8: line 26 starts at 191.
    program_.WaitFor("the caret on line 26",
                     [](e2e::State& s) { return s["selection"] == "191,191"; });
    // The pane scrolls to the caret over the frames after the keys, the more of them the busier
    // the machine: its top line counts once two reports a repaint apart agree on it.
    std::string top = program_.WaitForRepaint()["top_line"];
    for (int reads = 0; reads < 50; ++reads) {
        const std::string again = program_.WaitForRepaint()["top_line"];
        if (again == top) break;
        top = again;
    }
    ASSERT_GT(std::atoi(top.c_str()), 5) << "the pane is not scrolled";
    const auto topLineBack = [&](const std::string& client) {
        return program_.WaitFor("line " + top + " at the top of the pane at " + client,
                                [&](e2e::State& s) {
                                    return s["client"] == client && s["top_line"] == top;
                                })["top_line"];
    };
    settings_.ChangeXSettings(program_, kLargeText);
    EXPECT_EQ(topLineBack("489,371"), top);
    settings_.ChangeXSettings(program_, kStandardText);
    EXPECT_EQ(topLineBack("374,284"), top);
}

}  // namespace large_text_test
