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
#include <gtkmm/init.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/font_setup.h"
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

Cost Time(Gtk::Widget& view, const std::function<void()>& change) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(view.gobj());
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    const auto start = Clock::now();
    change();
    const auto changed = Clock::now();
    gtk_widget_queue_draw(view.gobj());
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
    Gtk::TextView* view;
    Gtk::Widget* frame;
};

void Measure(const Subject& subject, int length) {
    Gtk::Window window;
    window.set_default_size(373, 190);
    window.set_child(*subject.frame);
    window.present();
    while (!subject.view->get_mapped()) g_main_context_iteration(nullptr, TRUE);
    auto buffer = subject.view->get_buffer();
    buffer->set_text("");

    const auto act = [&](const std::function<void()>& change) {
        return Time(*subject.view, change);
    };
    const Cost paste = act([&] {
        buffer->begin_user_action();
        buffer->insert_interactive_at_cursor(Line(length));
        buffer->end_user_action();
    });
    Cost typing;
    constexpr int kKeys = 10;
    for (int i = 0; i < kKeys; ++i) {
        typing += act([&] {
            buffer->begin_user_action();
            buffer->insert_interactive_at_cursor("a");
            buffer->end_user_action();
        });
    }
    Cost undo;
    constexpr int kUndos = 4;
    for (int i = 0; i < kUndos; ++i) undo += act([&] { buffer->undo(); });
    std::printf(
        "%-9s %8d chars | paste %7.1f + %7.1f ms | per key %7.1f + %7.1f ms | "
        "per undo %7.1f + %7.1f ms\n",
        subject.name, length, paste.change, paste.drawn, typing.change / kKeys,
        typing.drawn / kKeys, undo.change / kUndos, undo.drawn / kUndos);
    std::fflush(stdout);
    window.unset_child();
}

// The change alone for keystrokes in a line without any white space, the view not shown (so
// the toolkit lays nothing out): what the buffer and its handlers cost per key.
void MeasureChangeOnly(const Subject& subject, int length) {
    auto buffer = subject.view->get_buffer();
    buffer->set_text("");
    buffer->insert_interactive_at_cursor(std::string(static_cast<size_t>(length), 'x'));
    constexpr int kKeys = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kKeys; ++i) {
        buffer->begin_user_action();
        buffer->insert_interactive_at_cursor("a");
        buffer->end_user_action();
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("%-9s %8d chars without white space, not shown | per key %8.3f ms\n", subject.name,
                length, ms / kKeys);
    std::fflush(stdout);
    buffer->set_text("");
}

}  // namespace

int main(int argc, char** argv) {
    StartToolkitAsTheProgramDoes();

    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) lengths.push_back(std::atoi(argv[i]));
    if (lengths.empty()) lengths = {1000, 200000, 500018};

    // The bare view: the pane's wrap mode, font and margins, a language tag over the whole text
    // (as ours keeps) and nothing else.
    Gtk::ScrolledWindow bareFrame;
    Gtk::TextView bareView;
    bareView.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    bareView.set_left_margin(1);
    bareView.set_right_margin(1);
    bareFrame.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    bareFrame.set_overlay_scrolling(false);
    bareFrame.set_child(bareView);
    auto css = Gtk::CssProvider::create();
    css->load_from_data("textview { font-family: \"MS Sans Serif\"; font-size: 13px; }");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(bareView.gobj())),
                                   GTK_STYLE_PROVIDER(css->gobj()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto bareBuffer = bareView.get_buffer();
    auto language = bareBuffer->create_tag();
    language->property_language() = "zh-tw";
    bareBuffer->signal_insert().connect(
        [&](const Gtk::TextIter& end, const Glib::ustring& text, int) {
            Gtk::TextIter start = end;
            start.backward_chars(static_cast<int>(text.size()));
            bareBuffer->apply_tag(language, start, end);
        },
        true);

    // Ours, set up as the pane sets it up.
    TTextViewEditor editor;
    SetUpAsThePane(editor);

    const Subject subjects[] = {{"bare view", &bareView, &bareFrame},
                                {"ours", &editor.View(), &editor.Frame()}};
    for (int length : lengths) {
        for (const Subject& subject : subjects) MeasureChangeOnly(subject, length);
    }
    if (std::getenv("EDITOR_BENCH_CHANGE_ONLY") != nullptr) return 0;
    for (int length : lengths) {
        for (const Subject& subject : subjects) Measure(subject, length);
    }
    return 0;
}
