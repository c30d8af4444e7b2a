#include "platform/gtk/text_view_editor.h"

#include <algorithm>

#include "platform/gtk/guarded_callback.h"
#include "platform/gtk/relayout_to_window.h"
#include "platform/gtk/text_view_basics.h"
#include "platform/gtk/ui_thread_check.h"

TTextViewEditor::TTextViewEditor()
    : frame_(TGObjectPtr<GtkWidget>::Hold(gtk_scrolled_window_new())),
      view_(TGObjectPtr<GtkTextView>::Hold(GTK_TEXT_VIEW(gtk_text_view_new()))),
      buffer_(TGObjectPtr<GtkTextBuffer>::Hold(gtk_text_view_get_buffer(view_.get()))),
      style_(GTK_WIDGET(view_.get()), frame_.get()),
      tags_(buffer_.get()),
      history_(buffer_.get()),
      clipboard_(
          view_.get(), [this] { return textLimit_; }, [this] { ApplyEditable(); }) {
    GtkTextView* textView = view_.get();
    GtkWidget* view = GTK_WIDGET(textView);
    gtk_text_view_set_wrap_mode(textView, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_accepts_tab(textView, FALSE);
    gtk_text_view_set_left_margin(textView, 1);
    gtk_text_view_set_right_margin(textView, 1);

    // No context menu: neither the secondary button nor the menu key brings one up.
    gtk_widget_action_set_enabled(view, "menu.popup", FALSE);
    GtkGesture* secondary = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(secondary), GDK_BUTTON_SECONDARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(secondary), GTK_PHASE_CAPTURE);
    g_signal_connect(secondary, "pressed", G_CALLBACK(Guarded<OnSecondaryPress>), nullptr);
    gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(secondary));

    focus_ = gtk_event_controller_focus_new();
    gtk_widget_add_controller(view, focus_);

    GtkScrolledWindow* frame = GTK_SCROLLED_WINDOW(frame_.get());
    gtk_scrolled_window_set_policy(frame, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(frame, FALSE);
    gtk_scrolled_window_set_child(frame, view);
    // A screen reader would otherwise announce the pane by its widget's type name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, "Editor",
                                   -1);

    ConnectSignals();
    ApplyUndoLevels();
}

void TTextViewEditor::ConnectSignals() {
    // The selection is hidden while the pane has no focus, unless told to keep it shown; the
    // focus also leaves when another window is activated. The controller's "leave" comes before
    // its state changes, the notification after.
    signals_.Connect(focus_, "notify::contains-focus", G_CALLBACK(Guarded<OnFocusChanged>), this);

    GtkTextBuffer* buffer = buffer_.get();
    signals_.Connect(buffer, "insert-text", G_CALLBACK(Guarded<OnInsertText>), this);
    signals_.ConnectAfter(buffer, "insert-text", G_CALLBACK(Guarded<OnTextInserted>), this);
    signals_.ConnectAfter(buffer, "delete-range", G_CALLBACK(Guarded<OnRangeDeleted>), this);
    RelayoutOnEveryChange(view_.get(), signals_);
    clipboard_.Connect(signals_);
    signals_.Connect(buffer, "undo", G_CALLBACK(Guarded<OnHistoryReplayStart>), this);
    signals_.ConnectAfter(buffer, "undo", G_CALLBACK(Guarded<OnHistoryReplayEnd>), this);
    signals_.Connect(buffer, "redo", G_CALLBACK(Guarded<OnHistoryReplayStart>), this);
    signals_.ConnectAfter(buffer, "redo", G_CALLBACK(Guarded<OnHistoryReplayEnd>), this);
}

TTextViewEditor::~TTextViewEditor() {
    ANIMPAD_REQUIRE_UI_THREAD();
    signals_.DisconnectAll();
    if (gtk_widget_get_parent(frame_.get()) != nullptr) gtk_widget_unparent(frame_.get());
}

void TTextViewEditor::SetBounds(const TRect& bounds) {
    ANIMPAD_REQUIRE_UI_THREAD();
    bounds_ = bounds;
    gtk_widget_set_size_request(frame_.get(), std::max(0, bounds.Width()),
                                std::max(0, bounds.Height()));
    if (GtkWidget* layer = gtk_widget_get_parent(frame_.get()); layer && GTK_IS_FIXED(layer))
        gtk_fixed_move(GTK_FIXED(layer), frame_.get(), bounds.Left, bounds.Top);
}

void TTextViewEditor::SetVisible(bool visible) {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_set_visible(frame_.get(), visible);
}

void TTextViewEditor::SetEnabled(bool enabled) {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_set_sensitive(frame_.get(), enabled);
}

void TTextViewEditor::SetFocus() {
    ANIMPAD_REQUIRE_UI_THREAD();
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

bool TTextViewEditor::Focused() const {
    ANIMPAD_REQUIRE_UI_THREAD();
    return gtk_widget_has_focus(GTK_WIDGET(view_.get()));
}

std::string TTextViewEditor::Text() const {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer_.get(), &start, &end);
    return TextBetween(start, end);
}

void TTextViewEditor::ApplyUndoLevels() {
    // The control reads 0 as "no undo".
    history_.SetLevels((textMode_ & TM_SINGLELEVELUNDO) != 0 ? std::min(undoLimit_, 1u)
                                                             : undoLimit_);
}

void TTextViewEditor::UpdateSelectionShown() {
    const bool focused = focus_ != nullptr && gtk_event_controller_focus_contains_focus(
                                                  GTK_EVENT_CONTROLLER_FOCUS(focus_));
    style_.ShowSelection(focused || (options_ & ECO_NOHIDESEL) != 0);
}

void TTextViewEditor::ApplyEditable() {
    gtk_text_view_set_editable(view_.get(),
                               (options_ & ECO_READONLY) == 0 && !clipboard_.Landing());
}

void TTextViewEditor::OnInsertText(GtkTextBuffer* buffer, GtkTextIter* location, char* text,
                                   int length, gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    // Undo and redo replay the history exactly; cutting them would leave it out of step.
    if (editor->replayingHistory_) return;
    const glong room =
        static_cast<glong>(editor->textLimit_) - gtk_text_buffer_get_char_count(buffer);
    if (g_utf8_strlen(text, length) <= room) return;

    // Too long: take what fits in place of the whole, so nothing already in the pane is lost.
    g_signal_stop_emission_by_name(buffer, "insert-text");
    gtk_widget_error_bell(GTK_WIDGET(editor->view_.get()));
    if (room > 0) {
        const char* cut = g_utf8_offset_to_pointer(text, room);
        gtk_text_buffer_insert(buffer, location, text, static_cast<int>(cut - text));
    }
}

void TTextViewEditor::OnTextInserted(GtkTextBuffer*, GtkTextIter* location, char* text, int length,
                                     gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    const GtkTextIter end = *location;
    GtkTextIter start = end;
    gtk_text_iter_backward_chars(&start, static_cast<int>(g_utf8_strlen(text, length)));
    editor->tags_.TagRange(start, end);
    if (!editor->replayingHistory_) editor->history_.QueueTrim();
}

void TTextViewEditor::OnRangeDeleted(GtkTextBuffer*, GtkTextIter* start, GtkTextIter*,
                                     gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    editor->tags_.TagRange(*start, *start);
    if (!editor->replayingHistory_) editor->history_.QueueTrim();
}

void TTextViewEditor::OnHistoryReplayStart(GtkTextBuffer*, gpointer self) {
    auto* editor = static_cast<TTextViewEditor*>(self);
    editor->history_.Trim();  // whatever asks for the undo: the limit holds before it
    editor->replayingHistory_ = true;
}

void TTextViewEditor::OnHistoryReplayEnd(GtkTextBuffer*, gpointer self) {
    static_cast<TTextViewEditor*>(self)->replayingHistory_ = false;
}

void TTextViewEditor::OnFocusChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<TTextViewEditor*>(self)->UpdateSelectionShown();
}

void TTextViewEditor::OnSecondaryPress(GtkGestureClick* gesture, int, double, double, gpointer) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}
