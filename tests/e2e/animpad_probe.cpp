// animpad.probe: the program exactly as shipped (RunAnimpad) plus a report of what it has done,
// for the window tests. Built with the tests only; the shipped program has no such report.
//
//     animpad.probe --report FILE [--damage description|picture]
//
// Each SIGUSR1 writes FILE anew (replaced in one step) as "key=value" lines, values with
// backslash and line feed escaped:
// clang-format off
//   text, focused, selection, active, client, editor
//                            the editor and the window, as a user sees them
//   top_line                 the editor's line (from 0) at the top of its view, -1 for none
//   presented                frames the program's windows have rendered to the screen so far
//   pointer                  where the pointer last moved over the window, in client coordinates
//   frame                    the animation's FrameIndex
//   started_us               when the main window's description was about to be read
//                            (CLOCK_MONOTONIC, microseconds)
//   animate                  1 while the animation plays, 0 while it is switched off
//   ticks                    ticks of the animation's timer while playback was switched on
//   tick_log                 the latest ticks as "start_us,end_us,frame" separated by ';'
//   boxes                    open windows other than the main window (the error box)
//   box_caption, box_text    the first one's caption and message
//   backend, scale           the display's kind ("x11" or "wayland") and the main window's scale
//   inputs                   input lines carried out so far (see below)
//
// Where no test can type or click from outside (a Wayland compositor without a seat), each
// SIGUSR2 reads FILE.input and carries out its lines through the toolkit, on the UI thread:
//   type TEXT        TEXT goes in at the caret, as the editor's "insert-at-cursor" binding
//                    puts it (a key press's text comes through the input method instead)
//   action NAME      the editor's action NAME, as its key bindings activate it (text.undo for
//                    Ctrl+Z, text.redo, selection.select-all)
//   signal NAME      the editor's key binding signal NAME (copy-clipboard for Ctrl+C,
//                    paste-clipboard for Ctrl+V)
//   click CAPTION    the button whose caption is CAPTION, through its accessible stand-in, as
//                    a screen reader clicks it
//   clipboard BYTES  BYTES of text in lines of 80 characters on the clipboard, owned here
//   close            the main window asked to close, as by its title bar's close button
//   close-box        the same for the first open window other than the main window
// clang-format on
// --damage makes the stored description of the main window unreadable (description) or its
// embedded picture not a GIF (picture), to see how the program meets a failure at start-up.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "anim/gif_animator.h"
#include "anim/interval_timer.h"
#include "app/form1.h"
#include "app/form1_description.h"
#include "app/program.h"
#include "platform/gtk/gtk_window.h"
#include "platform/vcl/application.h"
#include "platform/vcl/flat_button.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/rich_editor.h"

namespace {

int64_t MonotonicMicroseconds() {
    // steady_clock is CLOCK_MONOTONIC, the clock the tests read too.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

struct Tick {
    int64_t start;
    int64_t end;
    int32_t frame;
};

class Probe;

// The animation control as the program makes it, whose every switching on of playback (from
// its description or from the program) hands the probe the timer's fresh tick to log.
class TWatchedAnimator final : public TGIFAnimator {
public:
    TWatchedAnimator(TComponent* owner, Probe& probe);
};

class Probe final : public TProgramObserver {
public:
    Probe(std::string reportPath, std::string damage)
        : path_(std::move(reportPath)), damage_(std::move(damage)) {}

    ~Probe() override {
        if (signalSource_ != 0) g_source_remove(signalSource_);
        if (inputSource_ != 0) g_source_remove(inputSource_);
        if (surfaceClass_ != nullptr) g_type_class_unref(surfaceClass_);
        if (renderHook_ != 0)
            g_signal_remove_emission_hook(g_signal_lookup("render", GDK_TYPE_SURFACE), renderHook_);
    }

    void UnitsRegistered() override {
        startedUs_ = MonotonicMicroseconds();
        Damage();
        // The animation control of the description is made as a watched one, so that its ticks
        // are logged from the moment playback is switched on.
        RegisterClass("TGIFAnimator", [this](TComponent* owner) -> TComponent* {
            return new TWatchedAnimator(owner, *this);
        });
        signalSource_ = g_unix_signal_add(SIGUSR1, &Probe::OnReportSignal, this);
        inputSource_ = g_unix_signal_add(SIGUSR2, &Probe::OnInputSignal, this);
        // The surfaces' signals exist once their class does; on Wayland no surface is made
        // before the main window's.
        surfaceClass_ = g_type_class_ref(GDK_TYPE_SURFACE);
        // The emission hook runs inside every window's "render", before the toolkit's handler
        // draws (which ends the emission).
        renderHook_ = g_signal_add_emission_hook(g_signal_lookup("render", GDK_TYPE_SURFACE), 0,
                                                 &Probe::OnRender, this, nullptr);
    }

    void MainFormCreated(TForm1& form) override {
        form_ = &form;
        if (auto* backend = dynamic_cast<TGtkWindow*>(form.WindowBackend())) {
            window_ = GTK_WIDGET(backend->Window());
            view_ = backend->View().Widget();
            WatchPointer();
        }
    }

    void Closed() override { form_ = nullptr; }

    // Chained in front of the animator's own tick, on the timer's thread.
    void WatchTicks(TGIFAnimator& animator) {
        TIntervalTimer* timer = animator.FrameTimer();
        TNotifyEvent tick = timer->OnTimer();
        if (!tick) return;
        timer->SetOnTimer([this, &animator, tick](TObject* sender) {
            const int64_t start = MonotonicMicroseconds();
            tick(sender);
            RecordTick({start, MonotonicMicroseconds(), animator.FrameIndex()});
        });
    }

private:
    static constexpr size_t kTicksKept = 400;
    static constexpr const char* kWatched = "animpad-probe-watched";
    static constexpr const char* kRendered = "animpad-probe-rendered";

    void Damage() {
        if (damage_.empty()) return;
        std::string text(Form1Description());
        if (damage_ == "description") {
            // Cut before the last control: its object and the form's are never closed.
            text.resize(text.find("  object RichEditor1"));
        } else if (damage_ == "picture") {
            // After the 4-byte length the picture's signature "GIF" (474946) becomes "XYZ".
            const size_t data = text.find("Image.Data = {");
            const size_t signature = text.find("474946", data);
            text.replace(signature, 6, "58595A");
        } else {
            std::fprintf(stderr, "animpad.probe: unknown damage '%s'\n", damage_.c_str());
            std::exit(2);
        }
        RegisterResource("TFORM1", std::string_view(text));
    }

    // Seen before any widget of the window sees it, and passed on untouched.
    void WatchPointer() {
        GtkEventController* motion = gtk_event_controller_motion_new();
        gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
        g_signal_connect(motion, "motion", G_CALLBACK(&Probe::OnMotion), this);
        gtk_widget_add_controller(window_, motion);
    }

    static void OnMotion(GtkEventControllerMotion*, double x, double y, gpointer data) {
        auto* self = static_cast<Probe*>(data);
        const graphene_point_t onWindow =
            GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t onClient;
        if (gtk_widget_compute_point(self->window_, self->view_, &onWindow, &onClient)) {
            self->pointer_ = std::to_string(static_cast<int>(std::floor(onClient.x))) + "," +
                             std::to_string(static_cast<int>(std::floor(onClient.y)));
        }
    }

    // A window's frame clock is watched from its first render on; the frame counts once the
    // clock's whole paint phase is over.
    static gboolean OnRender(GSignalInvocationHint*, guint count, const GValue* values,
                             gpointer data) {
        if (count == 0) return TRUE;
        GdkFrameClock* clock =
            gdk_surface_get_frame_clock(GDK_SURFACE(g_value_get_object(&values[0])));
        if (clock == nullptr) return TRUE;
        if (g_object_get_data(G_OBJECT(clock), kWatched) == nullptr) {
            g_object_set_data(G_OBJECT(clock), kWatched, GINT_TO_POINTER(1));
            g_signal_connect(clock, "after-paint", G_CALLBACK(&Probe::OnAfterPaint), data);
        }
        g_object_set_data(G_OBJECT(clock), kRendered, GINT_TO_POINTER(1));
        return TRUE;
    }

    static void OnAfterPaint(GdkFrameClock* clock, gpointer data) {
        if (g_object_get_data(G_OBJECT(clock), kRendered) == nullptr) return;
        g_object_set_data(G_OBJECT(clock), kRendered, nullptr);
        ++static_cast<Probe*>(data)->presented_;
    }

    void RecordTick(const Tick& tick) {
        std::lock_guard lock(ticksMutex_);
        ++tickCount_;
        ticks_.push_back(tick);
        if (ticks_.size() > kTicksKept) ticks_.pop_front();
    }

    static gboolean OnReportSignal(gpointer data) {
        auto* self = static_cast<Probe*>(data);
        try {
            self->WriteReport();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "animpad.probe: report failed: %s\n", failure.what());
        }
        return G_SOURCE_CONTINUE;
    }

    void AddEditorState(std::string& content) const {
        TRichEditor& editor = *form_->RichEditor1;
        INativeEditor* widget = editor.NativeEditor();
        const std::string text =
            widget != nullptr ? widget->StreamOut(TStreamFormat::Text).value_or("") : "";
        const TCharRange selection = widget != nullptr ? widget->ExGetSel() : TCharRange{};
        const TRect bounds = editor.BoundsRect();
        content += "text=" + Escaped(text) + "\n";
        content += "focused=" + std::to_string(editor.Focused() ? 1 : 0) + "\n";
        content += "selection=" + std::to_string(selection.Min) + "," +
                   std::to_string(selection.Max) + "\n";
        content += "active=" + std::to_string(Application->Active() ? 1 : 0) + "\n";
        // Where keys would go once the window has the keyboard (the window's own focus, which
        // a compositor without a keyboard never activates), and whether the compositor has
        // activated the window (the toplevel's state).
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
        content += std::string("focus_widget=") +
                   (focus != nullptr ? G_OBJECT_TYPE_NAME(focus) : "") + "\n";
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
        const bool activated =
            surface != nullptr &&
            (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_FOCUSED) != 0;
        content += "activated=" + std::to_string(activated ? 1 : 0) + "\n";
        content += "client=" + std::to_string(form_->ClientWidth()) + "," +
                   std::to_string(form_->ClientHeight()) + "\n";
        content += "editor=" + std::to_string(bounds.Left) + "," + std::to_string(bounds.Top) +
                   "," + std::to_string(bounds.Width()) + "," + std::to_string(bounds.Height()) +
                   "\n";
        content += "top_line=" + std::to_string(TopLine()) + "\n";
        content += "frame=" + std::to_string(form_->GIFAnimator1->FrameIndex()) + "\n";
        content += "animate=" + std::to_string(form_->GIFAnimator1->Animate() ? 1 : 0) + "\n";
        content += "started_us=" + std::to_string(startedUs_) + "\n";
    }

    void AddTicks(std::string& content) {
        std::lock_guard lock(ticksMutex_);
        content += "ticks=" + std::to_string(tickCount_) + "\n";
        content += "tick_log=";
        for (const Tick& tick : ticks_) {
            content += std::to_string(tick.start) + "," + std::to_string(tick.end) + "," +
                       std::to_string(tick.frame) + ";";
        }
        content += "\n";
    }

    // The toolkit's own windows other than the main one: the error box is the only kind.
    std::vector<GtkWidget*> Boxes() const {
        std::vector<GtkWidget*> boxes;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item != nullptr; item = item->next) {
            GtkWidget* widget = GTK_WIDGET(item->data);
            if (widget != window_ && gtk_widget_get_visible(widget)) boxes.push_back(widget);
        }
        g_list_free(toplevels);
        return boxes;
    }

    GtkWidget* FirstBox() const {
        const std::vector<GtkWidget*> boxes = Boxes();
        return boxes.empty() ? nullptr : boxes.front();
    }

    void AddBoxes(std::string& content) const {
        const std::vector<GtkWidget*> boxes = Boxes();
        std::string caption, message;
        if (!boxes.empty()) {
            const char* title = gtk_window_get_title(GTK_WINDOW(boxes.front()));
            caption = title != nullptr ? title : "";
            message = SelectableLabelText(boxes.front());
        }
        content += "boxes=" + std::to_string(boxes.size()) + "\n";
        content += "box_caption=" + Escaped(caption) + "\n";
        content += "box_text=" + Escaped(message) + "\n";
    }

    // The box's message is its one selectable label (the button's is not).
    static std::string SelectableLabelText(GtkWidget* widget) {
        if (GTK_IS_LABEL(widget) && gtk_label_get_selectable(GTK_LABEL(widget))) {
            return gtk_label_get_text(GTK_LABEL(widget));
        }
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            if (std::string text = SelectableLabelText(child); !text.empty()) return text;
        }
        return {};
    }

    static gboolean OnInputSignal(gpointer data) {
        auto* self = static_cast<Probe*>(data);
        std::ifstream input(self->path_ + ".input");
        for (std::string line; std::getline(input, line);) {
            try {
                self->CarryOut(line);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "animpad.probe: input '%s' failed: %s\n", line.c_str(),
                             failure.what());
            }
            ++self->inputs_;
        }
        return G_SOURCE_CONTINUE;
    }

    void CarryOut(const std::string& line) {
        const size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (verb == "clipboard") {
            PutTextOnClipboard(std::stoul(argument));
            return;
        }
        if (verb == "close-box") {
            GtkWidget* box = FirstBox();
            if (box == nullptr) throw std::runtime_error("no box");
            gtk_window_close(GTK_WINDOW(box));
            return;
        }
        if (form_ == nullptr || window_ == nullptr) throw std::runtime_error("no main window");
        if (verb == "close") {
            gtk_window_close(GTK_WINDOW(window_));
            return;
        }
        if (verb == "click") {
            GtkWidget* standIn = StandInCaptioned(argument);
            if (standIn == nullptr) throw std::runtime_error("no button " + argument);
            gtk_widget_activate(standIn);
            return;
        }
        GtkWidget* editor = FindTextView(window_);
        if (editor == nullptr) throw std::runtime_error("no editor");
        if (verb == "type") {
            g_signal_emit_by_name(editor, "insert-at-cursor", argument.c_str());
        } else if (verb == "action") {
            if (!gtk_widget_activate_action(editor, argument.c_str(), nullptr))
                throw std::runtime_error("no action " + argument);
        } else if (verb == "signal") {
            g_signal_emit_by_name(editor, argument.c_str());
        } else {
            throw std::runtime_error("unknown input");
        }
    }

    // The line whose row holds the view's top pixel.
    int TopLine() const {
        GtkWidget* view = window_ != nullptr ? FindTextView(window_) : nullptr;
        if (view == nullptr) return -1;
        GdkRectangle visible;
        gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(view), &visible);
        GtkTextIter top;
        gtk_text_view_get_line_at_y(GTK_TEXT_VIEW(view), &top, visible.y, nullptr);
        return gtk_text_iter_get_line(&top);
    }

    static GtkWidget* FindTextView(GtkWidget* widget) {
        if (GTK_IS_TEXT_VIEW(widget)) return widget;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            if (GtkWidget* found = FindTextView(child)) return found;
        }
        return nullptr;
    }

    // A stand-in lies exactly over its control, beside the surface view.
    GtkWidget* StandInCaptioned(const std::string& caption) const {
        if (form_ == nullptr || view_ == nullptr) return nullptr;
        for (TControl* button : {static_cast<TControl*>(form_->FlatButton1),
                                 static_cast<TControl*>(form_->FlatButton2)}) {
            if (button->Caption() != caption) continue;
            const TRect bounds = button->BoundsRect();
            for (GtkWidget* child = gtk_widget_get_first_child(gtk_widget_get_parent(view_));
                 child != nullptr; child = gtk_widget_get_next_sibling(child)) {
                graphene_rect_t at;
                if (GTK_IS_BUTTON(child) && gtk_widget_compute_bounds(child, view_, &at) &&
                    std::lround(at.origin.x) == bounds.Left &&
                    std::lround(at.origin.y) == bounds.Top) {
                    return child;
                }
            }
        }
        return nullptr;
    }

    static void PutTextOnClipboard(size_t bytes) {
        std::string text(bytes, '\n');
        for (size_t i = 0; i < bytes; ++i) {
            if (i % 80 != 79) text[i] = static_cast<char>('a' + i % 26);
        }
        gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), text.c_str());
    }

    void AddDisplay(std::string& content) const {
        GdkDisplay* display = gdk_display_get_default();
        const char* type = display != nullptr ? G_OBJECT_TYPE_NAME(display) : "";
        content += std::string("backend=") +
                   (std::strcmp(type, "GdkWaylandDisplay") == 0 ? "wayland"
                    : std::strcmp(type, "GdkX11Display") == 0   ? "x11"
                                                                : type) +
                   "\n";
        GdkSurface* surface = form_ != nullptr && window_ != nullptr
                                  ? gtk_native_get_surface(GTK_NATIVE(window_))
                                  : nullptr;
        content += "scale=" +
                   std::to_string(surface != nullptr ? gdk_surface_get_scale_factor(surface) : 0) +
                   "\n";
        content += "inputs=" + std::to_string(inputs_) + "\n";
    }

    void WriteReport() {
        std::string content;
        if (form_ != nullptr) AddEditorState(content);
        content += "presented=" + std::to_string(presented_) + "\n";
        content += "pointer=" + pointer_ + "\n";
        AddDisplay(content);
        AddTicks(content);
        AddBoxes(content);
        // Whatever the report counts as presented has reached the X server, so a screenshot
        // taken after reading it shows it.
        gdk_display_sync(gdk_display_get_default());
        const std::string partial = path_ + ".part";
        if (g_file_set_contents(partial.c_str(), content.data(),
                                static_cast<gssize>(content.size()), nullptr)) {
            std::rename(partial.c_str(), path_.c_str());
        }
    }

    const std::string path_;
    const std::string damage_;
    TForm1* form_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* view_ = nullptr;
    std::string pointer_;
    int64_t startedUs_ = 0;
    guint signalSource_ = 0;
    guint inputSource_ = 0;
    gpointer surfaceClass_ = nullptr;
    uint64_t inputs_ = 0;
    gulong renderHook_ = 0;
    uint64_t presented_ = 0;

    std::mutex ticksMutex_;
    uint64_t tickCount_ = 0;
    std::deque<Tick> ticks_;
};

TWatchedAnimator::TWatchedAnimator(TComponent* owner, Probe& probe) : TGIFAnimator(owner) {
    SetOnStart([this, &probe](TObject*) { probe.WatchTicks(*this); });
}

}  // namespace

int main(int argc, char** argv) {
    std::string report, damage;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--report") == 0) {
            report = argv[i + 1];
        } else if (std::strcmp(argv[i], "--damage") == 0) {
            damage = argv[i + 1];
        }
    }
    if (report.empty()) {
        std::fprintf(stderr, "usage: animpad.probe --report FILE [--damage description|picture]\n");
        return 2;
    }
    Probe probe(report, damage);
    return RunAnimpad(&probe);
}
