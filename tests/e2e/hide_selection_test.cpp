// The editor's selection is hidden while the editor has no focus and shown again when the
// focus comes back. The focus leaves the way it does for a user: another program's window is
// activated (the buttons never take it).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/program_driver.h"

namespace {

using e2e::ProgramDriver;
using e2e::Screenshot;

// The editor's client area on the screen.
struct Area {
    e2e::Point from;
    e2e::Point to;
};
Area EditorArea(const ProgramDriver& driver) { return {driver.At(2, 2), driver.At(370, 187)}; }

// Pixels of the editor that are neither white nor a shade of grey: the text is black on white,
// so only the focused selection's colour makes them.
int SelectionColoured(const Screenshot& shot, const Area& area) {
    int count = 0;
    for (int y = area.from.y; y < area.to.y; ++y) {
        for (int x = area.from.x; x < area.to.x; ++x) {
            const uint32_t p = shot.Pixel(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++count;
        }
    }
    return count;
}

void FocusWindow(ProgramDriver& driver, const std::string& title) {
    driver.Xdotool(
        {"search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync"});
}

// The selection is not merely drawn in other colours while the editor has no focus: the editor
// looks just as it does with nothing selected.
TEST(HideSelectionTest, TheSelectionIsHiddenWhileAnotherWindowIsActiveAndShownWhenTheFocusReturns) {
    ProgramDriver driver;
    const Area editor = EditorArea(driver);
    const auto coloured = [&](const Screenshot& shot) {
        return SelectionColoured(shot, editor) > 200;
    };
    driver.Type("Selected words");
    ASSERT_TRUE(driver.WaitForText("Selected words"));
    driver.Key("shift+Home");
    auto state =
        driver.WaitFor("selection == \"0,14\"", [](auto& s) { return s["selection"] == "0,14"; });
    ASSERT_EQ(state["selection"], "0,14");
    ASSERT_TRUE(coloured(driver.WaitForScreen("the selection", coloured)))
        << "the selection does not show while the editor has the focus";

    // Another window takes the focus.
    driver.Xdotool({"exec", ANIMPAD_BIN_DIR "/focus_taker"});
    state = driver.WaitFor("active == \"0\"", [](auto& s) { return s["active"] == "0"; });
    ASSERT_EQ(state["active"], "0") << "the other window did not take the focus";
    const auto uncoloured = [&](const Screenshot& s) { return !coloured(s); };
    const Screenshot selectedAway = driver.WaitForScreen("the selection hidden", uncoloured);
    ASSERT_TRUE(uncoloured(selectedAway));

    // Back: the selection shows again, as it was.
    FocusWindow(driver, "Form1");
    state = driver.WaitFor("active == \"1\" && focused == \"1\"",
                           [](auto& s) { return s["active"] == "1" && s["focused"] == "1"; });
    ASSERT_EQ(state["focused"], "1");
    EXPECT_EQ(state["selection"], "0,14");
    EXPECT_TRUE(coloured(driver.WaitForScreen("the selection again", coloured)))
        << "the selection did not show again with the focus back";

    // Nothing selected, focus away again: the editor must look as it did with the selection.
    driver.Key("End");
    state =
        driver.WaitFor("selection == \"14,14\"", [](auto& s) { return s["selection"] == "14,14"; });
    ASSERT_EQ(state["selection"], "14,14");
    FocusWindow(driver, "Focus taker");
    state = driver.WaitFor("active == \"0\"", [](auto& s) { return s["active"] == "0"; });
    ASSERT_EQ(state["active"], "0");
    const auto likeSelectedAway = [&](const Screenshot& s) {
        return s.CountDifferent(selectedAway, editor.from.x, editor.from.y, editor.to.x,
                                editor.to.y) == 0;
    };
    const Screenshot plainAway =
        driver.WaitForScreen("the editor as it looked with the selection away", likeSelectedAway);
    EXPECT_TRUE(likeSelectedAway(plainAway))
        << plainAway.CountDifferent(selectedAway, editor.from.x, editor.from.y, editor.to.x,
                                    editor.to.y)
        << " pixels show the selection while the editor has no focus";
}

}  // namespace
