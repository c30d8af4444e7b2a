#include "platform/gtk/top_line_anchor.h"

#include "platform/gtk/guarded_callback.h"

// Named after the file: the unity build puts it beside other files' helpers.
namespace top_line_anchor {

// The buffer's mark for the line; the buffer owns it, and it never enters the undo history.
constexpr const char* kMarkName = "animpad-top-line";
// The view's count of frames in which the line is still to be put back at the top.
constexpr const char* kFramesLeftKey = "animpad-top-line-frames";
// The first scroll is worked out from line heights the view has not all measured in the new
// style yet; it measures the rest over its next frames, and where a line's height changes the
// view keeps its scrolled distance, not its line. So the line is put back at the top in each of
// the next few frames too, by then from measured heights.
constexpr int kFramesPutBack = 3;

void ScrollMarkToTop(GtkTextView* view, GtkTextMark* mark) {
    gtk_text_view_scroll_to_mark(view, mark, 0.0, TRUE, 0.0, 0.0);
}

gboolean PutTopLineBack(GtkWidget* widget, GdkFrameClock*, gpointer) {
    GtkTextView* view = GTK_TEXT_VIEW(widget);
    const int framesLeft = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kFramesLeftKey));
    GtkTextMark* mark = gtk_text_buffer_get_mark(gtk_text_view_get_buffer(view), kMarkName);
    if (mark != nullptr) ScrollMarkToTop(view, mark);
    g_object_set_data(G_OBJECT(widget), kFramesLeftKey, GINT_TO_POINTER(framesLeft - 1));
    return framesLeft > 1 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace top_line_anchor

void KeepTopLineInView(GtkTextView* view, const std::function<void()>& restyle) {
    using namespace top_line_anchor;
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    GtkTextIter top;
    gtk_text_view_get_line_at_y(view, &top, visible.y, nullptr);
    restyle();
    if (visible.y <= 0) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextMark* mark = gtk_text_buffer_get_mark(buffer, kMarkName);
    if (mark == nullptr) {
        mark = gtk_text_buffer_create_mark(buffer, kMarkName, &top, TRUE);
    } else {
        gtk_text_buffer_move_mark(buffer, mark, &top);
    }
    // Carried out once the view has measured the text in its new style.
    ScrollMarkToTop(view, mark);
    // One callback at a time: a restyle while one runs gives it its frames again.
    GObject* object = G_OBJECT(view);
    const bool running = GPOINTER_TO_INT(g_object_get_data(object, kFramesLeftKey)) > 0;
    g_object_set_data(object, kFramesLeftKey, GINT_TO_POINTER(kFramesPutBack));
    if (!running) {
        gtk_widget_add_tick_callback(GTK_WIDGET(view), Guarded<PutTopLineBack>, nullptr, nullptr);
    }
}
