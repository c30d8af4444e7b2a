// The GTK layer's entries check, in every build with the tests, that they run on the UI thread:
// a call from another thread stops the program, naming the entry, before the toolkit is touched.

#include "platform/gtk/ui_thread_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/gtk/gtk_test_support.h"
#include "platform/gtk/text_view_editor.h"

namespace {

// Runs call on a thread of its own and waits for it.
template <typename Call>
void OnAnotherThread(Call call) {
    std::thread(call).join();
}

TEST(UIThreadCheckDeathTest, AnEntryFromAnotherThreadStopsTheProgramNamingIt) {
    // The child process runs this test afresh, with one thread, up to the call that must stop it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InitGtkForTests();
    TTextViewEditor editor;
    // On the UI thread the same entries go through.
    editor.Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
    editor.SetBounds(Rect(0, 0, 40, 20));
    EXPECT_EQ(editor.Perform(WM_GETTEXTLENGTH), 5);

    EXPECT_DEATH(OnAnotherThread([&] { editor.Perform(WM_GETTEXTLENGTH); }),
                 "entered off the UI thread: .*TTextViewEditor::Perform");
    EXPECT_DEATH(OnAnotherThread([&] { editor.SetVisible(false); }),
                 "entered off the UI thread: .*TTextViewEditor::SetVisible");
}

}  // namespace
