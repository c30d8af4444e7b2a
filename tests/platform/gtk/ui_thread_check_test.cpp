// In every build with the tests, the GTK layer's entries and every toolkit function the layer
// calls check that they run on the UI thread: a call from another thread stops the program,
// naming the entry or the function, before the toolkit is touched.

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
    editor.SetText("typed");
    editor.SetBounds(Rect(0, 0, 40, 20));
    EXPECT_EQ(editor.TextLength(), 5);

    EXPECT_DEATH(OnAnotherThread([&] { editor.SetText("elsewhere"); }),
                 "entered off the UI thread: .*TTextViewEditor::SetText");
    EXPECT_DEATH(OnAnotherThread([&] { editor.SetVisible(false); }),
                 "entered off the UI thread: .*TTextViewEditor::SetVisible");
}

// The toolkit's own functions are checked where they are called, not only at the layer's entries:
// a raw call written on a path another thread takes stops the program too. (The wrappers cover
// the functions the layer calls, which include this one.)
TEST(UIThreadCheckDeathTest, ARawToolkitCallFromAnotherThreadStopsTheProgramNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InitGtkForTests();
    // On the UI thread the calls go through, and arguments and results pass untouched: a
    // pointer in and out, a double in (a vector register) and out.
    GtkWidget* label = gtk_label_new("on the UI thread");
    g_object_ref_sink(label);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "on the UI thread");
    gtk_widget_set_opacity(label, 0.2);  // 51 of 255: the toolkit keeps eight bits
    EXPECT_NEAR(gtk_widget_get_opacity(label), 0.2, 1e-9);

    EXPECT_DEATH(OnAnotherThread([&] { gtk_widget_queue_draw(label); }),
                 "entered off the UI thread: gtk_widget_queue_draw");
    g_object_unref(label);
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
