// A user's editing, over and over, with every toolkit warning fatal: typing a line of Latin and
// Chinese text, a new line, select all, copy, paste, "UNDO", "REDO", a window a few pixels larger
// or smaller, a click into the editor. Each of these asks for a new layout or paint in its own
// way; none may make the toolkit draw a part it has not laid out.

#include <gtest/gtest.h>

#include <string>

#include "e2e/button_layout.h"
#include "e2e/program_driver.h"

namespace {

using e2e::ProgramDriver;
using e2e::State;
using namespace e2e::layout;

constexpr int kCycles = 100;
const std::string kLine = "Latin text 繁體中文 line";
constexpr int kClientWidth = 374, kClientHeight = 284;
constexpr e2e::Point kInTheEditor{200, 100};

// Characters, as the editor counts its offsets.
int CharacterCount(const std::string& utf8) {
    int count = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

TEST(EditingCycleTest, AHundredCyclesOfEditingLeaveStderrEmpty) {
    ProgramDriver program(ProgramDriver::Start::kMainWindow, {}, {{"G_DEBUG", "fatal-warnings"}});
    std::string expected;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // The click that ended the cycle before put the caret anywhere. Each step waits for the
        // one before it, so that a slow program (a sanitizer build) is driven as a fast one is.
        const auto caretAtTheEnd = [&] {
            const std::string end = std::to_string(CharacterCount(expected));
            return end + "," + end;
        };
        program.Key("ctrl+End");
        program.WaitFor("the caret at the end", [&](State& s) {
            return s["text"] == expected && s["selection"] == caretAtTheEnd();
        });
        program.Type(kLine);
        program.Key("Return");
        expected += kLine + "\n";
        program.WaitFor("the typed line", [&](State& s) { return s["text"] == expected; });
        // Until the program has taken Ctrl+A, the caret is still at the end, as it is once the
        // paste has landed: the selection of everything comes between the two.
        program.Key("ctrl+a");
        const std::string all = "0," + std::to_string(CharacterCount(expected));
        program.WaitFor("everything selected", [&](State& s) { return s["selection"] == all; });
        program.Key("ctrl+c ctrl+v");
        // The paste has landed when the selection has given way to the caret after it.
        const State state = program.WaitFor(
            "the pasted text with the caret after it",
            [&](State& s) { return s["text"] == expected && s["selection"] == caretAtTheEnd(); });
        ASSERT_EQ(state.at("text"), expected);

        // Undo and redo the paste, which leave the text as it is.
        program.ClickAt(program.At(kUndoCentre.x, kUndoCentre.y));
        program.ClickAt(program.At(kRedoCentre.x, kRedoCentre.y));
        const int grow = cycle % 2 == 1 ? 3 : 0;
        program.ResizeClient(kClientWidth + grow, kClientHeight + grow);
        program.ClickAt(program.At(kInTheEditor.x, kInTheEditor.y));
    }
    program.Sync();
    EXPECT_EQ(program.Text(), expected);
    // A warning would have ended the program; anything else it wrote is a complaint too.
    EXPECT_EQ(program.ErrorOutput(), "");
}

}  // namespace
