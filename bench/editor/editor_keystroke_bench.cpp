// Typing into a long line: our editor widget against a bare text view with the same wrap mode,
// tags and font, side by side in one run, so what is the toolkit's and what is ours shows.
//
//   editor_bench [LINE_LENGTH ...]     (needs a display; run it under xvfb-run)
//   EDITOR_BENCH_CHANGE_ONLY=1 editor_bench ...   the first table only
//
// For each line length, each view gets one line of that many characters without a line break
// (inserted as one paste), then 10 keystrokes at its end and 4 undos. Each step prints two
// figures: the change itself (the buffer and every handler on it: ours in our editor) + the
// time until the view has drawn it (the toolkit's layout and drawing).

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/font_setup.h"
#include "platform/gtk/gobject_holders.h"
#include "platform/gtk/widget_style.h"
#include "platform/gtk/text_view_editor.h"
#include "editor_bench_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// The change itself (the buffer and every handler on it), then the time until the view has
// drawn it (the toolkit's layout and drawing), in milliseconds.
struct Cost {
    double change = 0;
    double drawn = 0;
    Cost& operator+=(const Cost& other) {
        change += other.change;
        drawn += other.drawn;
        return *this;
    }
};

Cost Time(GtkWidget* view, const std::function<void()>& change) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(view);
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    const auto start = Clock::now();
    change();
    const auto changed = Clock::now();
    gtk_widget_queue_draw(view);
    while (!painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, handler);
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    return {ms(changed - start), ms(Clock::now() - changed)};
}

// Words and spaces, no line break: what a pasted paragraph is. (A line with no break
// opportunity at all costs the toolkit's line breaking far more.)
std::string Line(int length) {
    static const std::string kWords = "lorem ipsum dolor sit amet consectetur ";
    std::string line;
    line.reserve(static_cast<size_t>(length));
    while (static_cast<int>(line.size()) < length) line += kWords[line.size() % kWords.size()];
    return line;
}

struct Subject {
    const char* name;
    GtkTextView* view;
    GtkWidget* frame;
};

// Inserts text at the caret as one user action, as typing or a paste does.
void TypeAtCaret(GtkTextBuffer* buffer, const std::string& text) {
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_insert_interactive_at_cursor(buffer, text.data(), static_cast<int>(text.size()),
                                                 TRUE);
    gtk_text_buffer_end_user_action(buffer);
}

void Measure(const Subject& subject, int length) {
    TToplevelWindow window;
    gtk_window_set_default_size(window.Window(), 373, 190);
    gtk_window_set_child(window.Window(), subject.frame);
    gtk_window_present(window.Window());
    GtkWidget* view = GTK_WIDGET(subject.view);
    while (!gtk_widget_get_mapped(view)) g_main_context_iteration(nullptr, TRUE);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(subject.view);
    gtk_text_buffer_set_text(buffer, "", 0);

    const auto act = [&](const std::function<void()>& change) { return Time(view, change); };
    const Cost paste = act([&] { TypeAtCaret(buffer, Line(length)); });
    Cost typing;
    constexpr int kKeys = 10;
    for (int i = 0; i < kKeys; ++i) typing += act([&] { TypeAtCaret(buffer, "a"); });
    Cost undo;
    constexpr int kUndos = 4;
    for (int i = 0; i < kUndos; ++i) undo += act([&] { gtk_text_buffer_undo(buffer); });
    std::printf(
        "%-9s %8d chars | paste %7.1f + %7.1f ms | per key %7.1f + %7.1f ms | "
        "per undo %7.1f + %7.1f ms\n",
        subject.name, length, paste.change, paste.drawn, typing.change / kKeys,
        typing.drawn / kKeys, undo.change / kUndos, undo.drawn / kUndos);
    std::fflush(stdout);
    gtk_window_set_child(window.Window(), nullptr);
}

// The change alone for keystrokes in a line without any white space, the view not shown (so
// the toolkit lays nothing out): what the buffer and its handlers cost per key.
void MeasureChangeOnly(const Subject& subject, int length) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(subject.view);
    gtk_text_buffer_set_text(buffer, "", 0);
    const std::string line(static_cast<size_t>(length), 'x');
    gtk_text_buffer_insert_interactive_at_cursor(buffer, line.data(), static_cast<int>(line.size()),
                                                 TRUE);
    constexpr int kKeys = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kKeys; ++i) TypeAtCaret(buffer, "a");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-9s %8d chars without white space, not shown | per key %8.3f ms\n", subject.name,
                length, ms / kKeys);
    std::fflush(stdout);
    gtk_text_buffer_set_text(buffer, "", 0);
}

}  // namespace

int main(int argc, char** argv) {
    StartToolkitAsTheProgramDoes();

    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) lengths.push_back(std::atoi(argv[i]));
    if (lengths.empty()) lengths = {1000, 200000, 500018};

    // The bare view: the pane's wrap mode, font and margins, a language tag over the whole text
    // (as ours keeps) and nothing else.
    const auto bareFrame = TGObjectPtr<GtkWidget>::Hold(gtk_scrolled_window_new());
    const auto bareView = TGObjectPtr<GtkTextView>::Hold(GTK_TEXT_VIEW(gtk_text_view_new()));
    gtk_text_view_set_wrap_mode(bareView.get(), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(bareView.get(), 1);
    gtk_text_view_set_right_margin(bareView.get(), 1);
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(bareFrame.get());
    gtk_scrolled_window_set_policy(scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(scroller, FALSE);
    gtk_scrolled_window_set_child(scroller, GTK_WIDGET(bareView.get()));
    TWidgetStyle bareStyle(GTK_WIDGET(bareView.get()));
    bareStyle.Load(bareStyle.Selector() + " { font-family: \"MS Sans Serif\"; font-size: 13px; }");
    GtkTextBuffer* bareBuffer = gtk_text_view_get_buffer(bareView.get());
    GtkTextTag* language =
        gtk_text_buffer_create_tag(bareBuffer, nullptr, "language", "zh-tw", nullptr);
    TSignalConnections bareSignals;
    bareSignals.ConnectAfter(
        bareBuffer, "insert-text",
        G_CALLBACK(
            +[](GtkTextBuffer* buffer, GtkTextIter* end, char* text, int length, gpointer tag) {
                GtkTextIter start = *end;
                gtk_text_iter_backward_chars(&start, static_cast<int>(g_utf8_strlen(text, length)));
                gtk_text_buffer_apply_tag(buffer, GTK_TEXT_TAG(tag), &start, end);
            }),
        language);

    // Ours, set up as the pane sets it up.
    TTextViewEditor editor;
    SetUpAsThePane(editor);

    const Subject subjects[] = {{"bare view", bareView.get(), bareFrame.get()},
                                {"ours", editor.View(), editor.Frame()}};
    for (int length : lengths) {
        for (const Subject& subject : subjects) MeasureChangeOnly(subject, length);
    }
    if (std::getenv("EDITOR_BENCH_CHANGE_ONLY") != nullptr) return 0;
    for (int length : lengths) {
        for (const Subject& subject : subjects) Measure(subject, length);
    }
    return 0;
}
