// A paste of megabytes into our editor: how long the main loop stands still, and where.
//
//   paste_bench [MEGABYTES] [LINE_LENGTH]   (needs a display; run it under xvfb-run)
//
// The text (lines of LINE_LENGTH characters, default 80; 0 for no line break at all) is put on
// the clipboard by this process and pasted as the user's Ctrl+V pastes it. A 5 ms timeout and
// the window's frames show how late the main loop runs: the longest gap between two of its
// turns is the longest time the window cannot show anything (the animation included). The
// run ends when the paste has landed and the view has drawn it.

#include <gtk/gtk.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gtk/font_setup.h"
#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/text_view_editor.h"
#include "editor_bench_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Text(size_t bytes, size_t lineLength) {
    static const std::string kWords = "lorem ipsum dolor sit amet consectetur ";
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) {
        if (lineLength != 0 && text.size() % (lineLength + 1) == lineLength) {
            text += '\n';
        } else {
            text += lineLength == 0 ? 'x' : kWords[text.size() % kWords.size()];
        }
    }
    return text;
}

// The longest gap between two turns of the main loop, from the 5 ms timeout.
struct LoopWatch {
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    int frames = 0;

    static gboolean OnTurn(gpointer data) {
        auto* self = static_cast<LoopWatch*>(data);
        const auto now = Clock::now();
        self->longest = std::max(self->longest, now - self->last);
        self->last = now;
        return G_SOURCE_CONTINUE;
    }
};

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    StartToolkitAsTheProgramDoes();
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 20;
    const size_t lineLength = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 80;

    TTextViewEditor editor;
    SetUpAsThePane(editor);

    TToplevelWindow window;
    gtk_window_set_default_size(window.Window(), 373, 190);
    gtk_window_set_child(window.Window(), editor.Frame());
    gtk_window_present(window.Window());
    GtkWidget* view = GTK_WIDGET(editor.View());
    while (!gtk_widget_get_mapped(view)) g_main_context_iteration(nullptr, TRUE);

    const std::string text = Text(static_cast<size_t>(megabytes * 1e6), lineLength);
    GdkClipboard* clipboard = gtk_widget_get_clipboard(view);
    gdk_clipboard_set_text(clipboard, text.c_str());
    const long baseKb = PeakKilobytes();

    GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
    LoopWatch watch;
    g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](LoopWatch* w) { ++w->frames; }),
                             &watch);
    const guint turn = g_timeout_add(5, &LoopWatch::OnTurn, &watch);
    // The insertion itself, our handlers included: from the first to the last handler of the
    // buffer's "insert-text" (the largest one: a paste lands in one or in pieces).
    static Clock::time_point insertStart;
    static Clock::duration longestInsert{};
    static int inserts = 0;
    g_signal_connect(editor.Buffer(), "insert-text",
                     G_CALLBACK(+[] { insertStart = Clock::now(); }), nullptr);
    g_signal_connect_after(editor.Buffer(), "insert-text", G_CALLBACK(+[] {
                               longestInsert = std::max(longestInsert, Clock::now() - insertStart);
                               ++inserts;
                           }),
                           nullptr);
    const size_t expected = text.size();
    const auto start = Clock::now();
    watch.last = start;
    g_signal_emit_by_name(view, "paste-clipboard");
    // The text is ASCII: its characters are its bytes.
    while (static_cast<size_t>(gtk_text_buffer_get_char_count(editor.Buffer())) <
           std::min<size_t>(expected, kMaxEditorTextLength)) {
        g_main_context_iteration(nullptr, TRUE);
    }
    const auto landed = Clock::now();
    const int framesAtLanding = watch.frames;
    while (watch.frames == framesAtLanding) g_main_context_iteration(nullptr, TRUE);
    const auto drawn = Clock::now();
    g_source_remove(turn);

    std::printf(
        "%.1f MB, %s | landed %.0f ms, drawn %.0f ms | longest loop gap %.0f ms | "
        "frames during the paste %d | largest insertion %.0f ms (%d pieces) | peak memory +%ld "
        "MB\n",
        megabytes,
        lineLength == 0 ? "no line break" : (std::to_string(lineLength) + "-char lines").c_str(),
        Ms(landed - start), Ms(drawn - start), Ms(watch.longest), framesAtLanding,
        Ms(longestInsert), inserts, (PeakKilobytes() - baseKb) / 1024);
    return 0;
}
