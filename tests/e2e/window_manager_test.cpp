// The program under a real window manager (openbox), which frames the window, hands out the
// activation and closes windows for the user: closing through it ends the program, activation
// moves as the manager moves it and the editor's selection hides and shows with it, and the
// frame shows the program's icon.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "e2e/program_driver.h"
#include "e2e/x_windows.h"

namespace window_manager_test {

using e2e::ProgramDriver;
using e2e::Screenshot;

// The window manager of the test's session; it runs once it owns the screen's WM_S0.
const e2e::Companion kOpenbox{{"openbox", "--sm-disable"}, "WM_S0"};

ProgramDriver StartManaged() {
    return ProgramDriver(ProgramDriver::Start::kMainWindow, {}, {}, {kOpenbox});
}

// The pixels of a client rectangle [left, right) x [top, bottom), negative coordinates reaching
// into the frame, for which pred holds.
template <typename Pred>
int CountWhere(const Screenshot& shot, const ProgramDriver& program, int left, int top, int right,
               int bottom, const Pred& pred) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const e2e::Point at = program.At(x, y);
            const uint32_t p = shot.Pixel(at.x, at.y);
            count += pred(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)) ? 1 : 0;
        }
    }
    return count;
}

// The editor's selection colour: neither white nor grey.
int SelectionColoured(const Screenshot& shot, const ProgramDriver& program) {
    return CountWhere(shot, program, 2, 2, 370, 187, [](int r, int g, int b) {
        return std::max({r, g, b}) - std::min({r, g, b}) > 40;
    });
}

struct CloseWay {
    const char* name;
    void (*close)(ProgramDriver&);
};

void PrintTo(const CloseWay& way, std::ostream* out) { *out << way.name; }

class WindowManagerCloseTest : public testing::TestWithParam<CloseWay> {};

TEST_P(WindowManagerCloseTest, ClosingThroughTheManagerEndsTheProgram) {
    ProgramDriver program = StartManaged();
    EXPECT_EQ(program.Report()["client"], "374,284") << "the frame is the manager's own";
    GetParam().close(program);
    EXPECT_EQ(program.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WindowManagerCloseTest,
    testing::Values(
        // The manager's own key binding.
        CloseWay{"AltF4", [](ProgramDriver& program) { program.Key("alt+F4"); }},
        // What a task bar or a pager asks of the manager.
        CloseWay{"TaskBar", [](ProgramDriver& program) { program.AskWindowManagerToClose(); }}),
    [](const testing::TestParamInfo<CloseWay>& info) { return std::string(info.param.name); });

TEST(WindowManagerTest, TheSelectionHidesAndShowsWithTheActivation) {
    ProgramDriver program = StartManaged();
    const auto coloured = [&](const Screenshot& s) { return SelectionColoured(s, program) > 200; };
    program.Type("Selected words");
    ASSERT_TRUE(program.WaitForText("Selected words"));
    program.Key("shift+Home");
    program.WaitFor("the words selected", [](e2e::State& s) { return s["selection"] == "0,14"; });
    ASSERT_TRUE(coloured(program.WaitForScreen("the selection", coloured)));

    // A new window: the manager activates it.
    program.Xdotool({"exec", ANIMPAD_BIN_DIR "/focus_taker"});
    e2e::State state =
        program.WaitFor("the window inactive", [](e2e::State& s) { return s["active"] == "0"; });
    ASSERT_EQ(state["active"], "0");
    const auto hidden = [&](const Screenshot& s) { return !coloured(s); };
    EXPECT_TRUE(hidden(program.WaitForScreen("the selection hidden", hidden)));

    // A click on the window's title bar: the manager activates it again, and the editor has the
    // focus and its selection as before.
    program.ClickAt(program.At(180, -10));
    state = program.WaitFor("the window active with the editor focused", [](e2e::State& s) {
        return s["active"] == "1" && s["focused"] == "1";
    });
    EXPECT_EQ(state["selection"], "0,14");
    EXPECT_TRUE(coloured(program.WaitForScreen("the selection again", coloured)));
}

TEST(WindowManagerTest, TheFrameShowsTheProgramsIcon) {
    ProgramDriver program = StartManaged();
    // The icon stands left of the title in the frame above the client area: the jelly's teal,
    // which neither the title bar's blue nor the manager's own icon has.
    const auto teal = [&](const Screenshot& s) {
        return CountWhere(s, program, 0, -19, 20, -1,
                          [](int r, int g, int b) { return g >= b && g > r + 30; }) >= 20;
    };
    EXPECT_TRUE(teal(program.WaitForScreen("the icon in the title bar", teal)));
}

}  // namespace window_manager_test
