// The GTK layer's entries check, in every build with the tests, that they run on the UI thread:
// a call from another thread stops the program, naming the entry, before the toolkit is touched.

#include "platform/gtk/ui_thread_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/gfx/window_surface.h"
#include "platform/gtk/gtk_test_support.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/text_view_editor.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"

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

// The window's one entry meant for any thread: a tick that painted on the timer's thread asks
// for its pixels to be shown, and the window hands the showing to the UI thread.
TEST(UIThreadCheckTest, PresentingFromAnotherThreadIsHandedToTheUIThread) {
    InitGtkForTests();
    TForm form(nullptr);
    form.SetClientWidth(20);
    form.SetClientHeight(10);
    TGtkWindow window(form);
    const auto present = window.PresentRequest();
    OnAnotherThread([&] {
        {
            WindowDC dc(&form.Surface());
            FillRect(dc, Rect(0, 0, 4, 4), clRed);
        }
        present();
    });
    // The UI thread serves the hand-over, which takes what waits to be presented.
    EXPECT_TRUE(ServePendingCalls());
    EXPECT_TRUE(form.Surface().TakeDirtyRect().IsEmpty());
}

}  // namespace
