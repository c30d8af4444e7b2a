// The program's window as a user meets it: typing, the "UNDO" and "REDO" buttons, the pointer
// rules of the flat buttons, the focus, scroll bars on a small window, closing the window, and
// how the program meets a start without a display or with a damaged main window.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/button_layout.h"
#include "e2e/program_driver.h"

namespace {

using e2e::Point;
using e2e::ProgramDriver;

using namespace e2e::layout;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kButtonFace = 0xF0F0F0;
constexpr uint32_t kButtonShadow = 0xA0A0A0;
constexpr uint32_t kWindowFrame = 0x646464;

// A look of a flat button: the colours of its top and left edges and of its bottom and right
// edges.
struct ButtonLook {
    const char* name;
    uint32_t topLeft;
    uint32_t bottomRight;
};
constexpr ButtonLook kRest{"rest", kButtonFace, kButtonFace};
constexpr ButtonLook kHot{"hot", kWhite, kButtonShadow};
constexpr ButtonLook kPressed{"pressed", kWindowFrame, kWhite};

class WindowTest : public ::testing::Test {
protected:
    Point At(Point client) { return program_.At(client.x, client.y); }
    void Click(Point client) { program_.ClickAt(At(client)); }

    // Types words. The editor's history keeps a word and the space before it as one action, so
    // "a b c" is three actions: "a", " b" and " c".
    void TypeWords(const std::string& words) {
        program_.Type(words);
        ASSERT_TRUE(program_
                        .WaitFor("the text to end with \"" + words + "\"",
                                 [&](auto& s) { return s["text"].ends_with(words); })["text"]
                        .ends_with(words));
    }

    ProgramDriver program_;
};

TEST_F(WindowTest, StartsEmptyFocusedAndShowsTheButtons) {
    auto state = program_.Report();
    EXPECT_EQ(state["text"], "");
    EXPECT_EQ(state["focused"], "1");
    EXPECT_EQ(state["client"], "374,284");
    EXPECT_EQ(state["editor"], "0,0,373,190");

    // Nothing to undo or redo yet.
    Click(kUndoCentre);
    Click(kRedoCentre);
    program_.Sync();
    EXPECT_EQ(program_.Text(), "");

    program_.WaitForRepaint();
    const e2e::Screenshot screen = program_.TakeScreenshot();
    const Point o = program_.Origin();
    EXPECT_EQ(screen.Pixel(o.x + kUndoLeft + 3, o.y + kButtonTop + 3), kButtonFace);
    EXPECT_EQ(screen.Pixel(o.x + kRedoLeft + 3, o.y + kButtonTop + 3), kButtonFace);
    EXPECT_EQ(screen.Pixel(o.x + 300, o.y + 230), kWhite) << "the window is white";
    EXPECT_GT(
        screen.CountDark(o.x + kUndoLeft, o.y + kButtonTop, o.x + kUndoRight, o.y + kButtonBottom),
        10)
        << "the caption";
    // The editor's flat 1-pixel border.
    EXPECT_NE(screen.Pixel(o.x + 100, o.y + 0), kWhite);
    EXPECT_NE(screen.Pixel(o.x + 0, o.y + 100), kWhite);
    EXPECT_EQ(screen.Pixel(o.x + 100, o.y + 2), kWhite);
}

TEST_F(WindowTest, TypingThenUndoTakesItBackAndRedoPutsItBack) {
    const Point o = program_.Origin();
    const e2e::Screenshot empty = program_.TakeScreenshot();
    program_.Type("hello");
    ASSERT_TRUE(program_.WaitForText("hello"));
    program_.WaitForRepaint();
    const e2e::Screenshot typed = program_.TakeScreenshot();
    EXPECT_GT(typed.CountDifferent(empty, o.x + 1, o.y + 1, o.x + 120, o.y + 30), 40)
        << "the text shows";

    Click(kUndoCentre);
    ASSERT_TRUE(program_.WaitForText(""));
    Click(kRedoCentre);
    ASSERT_TRUE(program_.WaitForText("hello"));
    Click(kRedoCentre);
    program_.Sync();
    EXPECT_EQ(program_.Text(), "hello") << "nothing more to redo";
}

TEST_F(WindowTest, AHundredUndosOfAHundredAndOneActionsLeaveTheFirst) {
    std::string words;
    for (int i = 0; i < 101; ++i) words += (i == 0 ? "w" : " w") + std::to_string(i);
    TypeWords(words);

    program_.MoveTo(At(kUndoCentre));
    program_.Xdotool({"click", "--repeat", "100", "--delay", "40", "1"});
    ASSERT_TRUE(program_.WaitForText("w0")) << program_.Text();
    program_.Xdotool({"click", "--repeat", "3", "--delay", "40", "1"});
    program_.Sync();
    EXPECT_EQ(program_.Text(), "w0") << "the oldest action stays";
    Click(kRedoCentre);
    EXPECT_TRUE(program_.WaitForText("w0 w1"));
}

TEST_F(WindowTest, PressDragOffAndReleaseFiresNothingButComingBackFirstFires) {
    TypeWords("abc");
    program_.MoveTo(At(kUndoCentre));
    program_.Press();
    program_.MoveTo(At({60, 236}));
    program_.Release();
    program_.Sync();
    EXPECT_EQ(program_.Text(), "abc");

    program_.MoveTo(At(kUndoCentre));
    program_.Press();
    program_.MoveTo(At({60, 236}));
    program_.MoveTo(At({kUndoLeft + 5, 210}));
    program_.Release();
    EXPECT_TRUE(program_.WaitForText(""));
}

TEST_F(WindowTest, ReleaseOnTheLastRowOrColumnFiresAndOnePixelOutsideDoesNot) {
    struct Case {
        Point release;
        bool fires;
    };
    const Case cases[] = {
        {{kUndoRight, 236}, true},       {{kUndoRight + 1, 236}, false},
        {{155, kButtonBottom}, true},    {{155, kButtonBottom + 1}, false},
        {{kUndoLeft, kButtonTop}, true},
    };
    std::string expected;
    int word = 0;
    for (const Case& c : cases) {
        const std::string typed = " t" + std::to_string(word++);
        TypeWords(typed);
        program_.MoveTo(At(kUndoCentre));
        program_.Press();
        program_.MoveTo(At(c.release));
        program_.Release();
        program_.Sync();
        if (!c.fires) expected += typed;
        EXPECT_EQ(program_.Text(), expected) << "release at " << c.release.x << "," << c.release.y;
    }
}

TEST_F(WindowTest, UndoLooksHotUnderThePointerAndPressedWhileHeldInside) {
    const Point o = program_.Origin();
    const Point middle{(kUndoLeft + kUndoRight) / 2, (kButtonTop + kButtonBottom) / 2};
    // The middle of each edge.
    const auto shows = [&](const e2e::Screenshot& s, const ButtonLook& look) {
        return s.Pixel(o.x + middle.x, o.y + kButtonTop) == look.topLeft &&
               s.Pixel(o.x + kUndoLeft, o.y + middle.y) == look.topLeft &&
               s.Pixel(o.x + middle.x, o.y + kButtonBottom) == look.bottomRight &&
               s.Pixel(o.x + kUndoRight, o.y + middle.y) == look.bottomRight;
    };
    const auto waitFor = [&](const ButtonLook& look) {
        return program_.WaitForScreen(std::string("the ") + look.name + " look of \"UNDO\"",
                                      [&](const e2e::Screenshot& s) { return shows(s, look); });
    };

    waitFor(kRest);
    program_.MoveTo(At(kUndoCentre));
    const e2e::Screenshot hot = waitFor(kHot);
    program_.Press();
    const e2e::Screenshot pressed = waitFor(kPressed);
    // Held and dragged off, the button is hot; back inside, pressed again.
    program_.MoveTo(At({60, 236}));
    waitFor(kHot);
    program_.MoveTo(At(kUndoCentre));
    waitFor(kPressed);
    program_.Release();
    waitFor(kHot);
    program_.MoveTo(At({300, 230}));
    waitFor(kRest);

    // Pressed, the caption sits one pixel right of and below where it is when hot.
    int moved = 0, differing = 0;
    for (int y = kButtonTop + 2; y < kButtonBottom - 2; ++y) {
        for (int x = kUndoLeft + 2; x < kUndoRight - 2; ++x) {
            const uint32_t before = hot.Pixel(o.x + x, o.y + y);
            if (pressed.Pixel(o.x + x + 1, o.y + y + 1) != before) ++moved;
            if (pressed.Pixel(o.x + x, o.y + y) != before) ++differing;
        }
    }
    EXPECT_EQ(moved, 0) << "the pressed caption is not the hot one moved by one pixel";
    EXPECT_GT(differing, 10) << "the caption did not move";
}

TEST_F(WindowTest, DoubleClickOnUndoTakesBackTwoActions) {
    TypeWords("one two three");
    program_.MoveTo(At(kUndoCentre));
    program_.Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(program_.WaitForText("one"));
}

TEST_F(WindowTest, ClickingAButtonLeavesFocusCaretAndSelectionInTheEditor) {
    TypeWords("hello");
    program_.Key("Left Left shift+Left shift+Left");
    auto state =
        program_.WaitFor("the selection 1,3", [](auto& s) { return s["selection"] == "1,3"; });
    ASSERT_EQ(state["selection"], "1,3");

    Click(kRedoCentre);  // nothing to redo: only the focus could change
    program_.Sync();
    state = program_.Report();
    EXPECT_EQ(state["focused"], "1");
    EXPECT_EQ(state["selection"], "1,3");

    program_.Type("X");
    EXPECT_TRUE(program_.WaitForText("hXlo"));
}

TEST_F(WindowTest, KeysEnterBreaksTheLineTabKeepsTheFocusAndNoContextMenu) {
    program_.Type("a");
    program_.Key("Return");
    program_.Type("b");
    program_.Key("Tab");
    program_.Type("c");
    EXPECT_TRUE(program_.WaitForText("a\nbc"));
    EXPECT_EQ(program_.Report()["focused"], "1");

    const Point o = program_.Origin();
    program_.WaitForRepaint();
    const e2e::Screenshot before = program_.TakeScreenshot();
    program_.ClickAt(At({60, 100}), 3);
    // A menu would take the keys; the editor has them only when none opened.
    program_.Type("d");
    EXPECT_TRUE(program_.WaitForText("a\nbcd"));
    program_.WaitForRepaint();
    const e2e::Screenshot after = program_.TakeScreenshot();
    // A menu would cover the area below and right of the click; only the caret may differ.
    EXPECT_LT(after.CountDifferent(before, o.x + 30, o.y + 60, o.x + 370, o.y + 189), 40);
}

TEST_F(WindowTest, ShrinkingTheWindowBringsScrollBarsAndMovesNothing) {
    const Point o = program_.Origin();
    program_.ResizeClient(300, 200);
    auto state = program_.WaitFor("the smaller client area",
                                  [](auto& s) { return s["client"] != "374,284"; });
    ASSERT_NE(state["client"], "374,284");
    EXPECT_EQ(state["editor"], "0,0,373,190");

    // Scroll bars along the right and bottom edges; the editor's border still at the top left.
    // The program learns of its new size after the toolkit laid the window out anew; the frame
    // after it heard shows the window as it is at that size.
    program_.WaitForPresentAfter(state);
    const e2e::Screenshot small = program_.TakeScreenshot();
    EXPECT_NE(small.Pixel(o.x + 295, o.y + 100), kWhite) << "vertical scroll bar";
    EXPECT_NE(small.Pixel(o.x + 150, o.y + 195), kWhite) << "horizontal scroll bar";
    EXPECT_NE(small.Pixel(o.x + 100, o.y + 0), kWhite) << "the editor's top border did not move";

    // Back to full size (and beyond): no scroll bars, the buttons where they were.
    program_.ResizeClient(500, 400);
    state = program_.WaitFor("the client area of 500 x 400",
                             [](auto& s) { return s["client"] == "500,400"; });
    EXPECT_EQ(state["client"], "500,400");
    EXPECT_EQ(state["editor"], "0,0,373,190");
    program_.WaitForPresentAfter(state);
    const e2e::Screenshot large = program_.TakeScreenshot();
    EXPECT_EQ(large.Pixel(o.x + kUndoLeft + 3, o.y + kButtonTop + 3), kButtonFace);
    EXPECT_EQ(large.Pixel(o.x + 495, o.y + 200), kWhite) << "no scroll bar";
    EXPECT_EQ(large.Pixel(o.x + 200, o.y + 395), kWhite) << "no scroll bar";
}

TEST_F(WindowTest, ClosingTheWindowWhileItPlaysEndsTheProgramCleanly) {
    program_.WaitFor("the animation to play",
                     [](auto& s) { return std::atoi(s["ticks"].c_str()) >= 3; });
    program_.CloseWindow(program_.MainWindowId());
    EXPECT_EQ(program_.WaitForExit(), 0);
    EXPECT_EQ(program_.ErrorOutput(), "");
}

// The session ending or Ctrl+C in a terminal: the program ends as when its window is closed.
class EndingSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalTest, EndsTheProgramAsClosingTheWindowDoes) {
    ProgramDriver program;
    program.Type("kept");
    program.WaitFor("the animation to play and the text typed", [](auto& s) {
        return std::atoi(s["ticks"].c_str()) >= 3 && s["text"] == "kept";
    });
    program.Signal(GetParam());
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.ErrorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A failure while the main window is being made: the error box says it, and so does stderr;
// closing the box ends the program with status 1.
class DamagedStartTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedStartTest, ShowsTheErrorBoxAndEndsWithStatusOne) {
    ProgramDriver program(ProgramDriver::Start::kErrorBox, {"--damage", GetParam()});
    const auto state = program.Report();
    EXPECT_EQ(state.at("boxes"), "1");
    // The title: the program file's name up to its first full stop.
    EXPECT_EQ(state.at("box_caption"), "animpad");
    const std::string message = state.at("box_text");
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '.') << message;
    EXPECT_EQ(state.count("text"), 0u) << "the main window was made all the same";
    // The box's error icon: the red disc.
    program.WaitFor("the box to be painted",
                    [](auto& s) { return std::atoi(s["presented"].c_str()) > 0; });
    const e2e::Screenshot screen = program.TakeScreenshot();
    int red = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            if (screen.Pixel(x, y) == 0xCC0000) ++red;
    EXPECT_GT(red, 100) << "no error icon";

    // Its OK button sits in the box's lower right corner, 12 pixels in.
    const e2e::Rect box = program.Geometry(program.FindWindow("animpad"));
    program.ClickAt({box.x + box.width - 12 - 30, box.y + box.height - 12 - 10});
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_EQ(program.ErrorOutput(), "animpad: " + message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Description, DamagedStartTest,
                         ::testing::Values("description", "picture"),
                         [](const auto& info) { return std::string(info.param); });

TEST(StartTest, WithoutADisplayTheProgramSaysSoInOneLineAndEndsWithStatusOne) {
    char folder[] = "/tmp/animpad-nodisplay-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string errors = std::string(folder) + "/stderr";
    // The shipped program itself, with neither an X nor a Wayland display to go to.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY GDK_BACKEND=x11 " ANIMPAD_BIN_DIR
                                "/animpad </dev/null >/dev/null 2>" +
                                errors;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream file(errors);
    const std::string output((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(output, "animpad: Cannot open the display\n");
    std::filesystem::remove_all(folder);
}

}  // namespace
