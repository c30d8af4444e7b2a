#include "platform/gtk/top_line_anchor.h"

// Named after the file: the unity build puts it beside other files' helpers.
namespace top_line_anchor {
// The buffer's mark for the line; the buffer owns it, and it never enters the undo history.
constexpr const char* kMarkName = "animpad-top-line";
}  // namespace top_line_anchor

void KeepTopLineInView(GtkTextView* view, const std::function<void()>& restyle) {
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    GtkTextIter top;
    gtk_text_view_get_line_at_y(view, &top, visible.y, nullptr);
    restyle();
    if (visible.y <= 0) return;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextMark* mark = gtk_text_buffer_get_mark(buffer, top_line_anchor::kMarkName);
    if (mark == nullptr) {
        mark = gtk_text_buffer_create_mark(buffer, top_line_anchor::kMarkName, &top, TRUE);
    } else {
        gtk_text_buffer_move_mark(buffer, mark, &top);
    }
    // Carried out once the view has measured the text in its new style.
    gtk_text_view_scroll_to_mark(view, mark, 0.0, TRUE, 0.0, 0.0);
}
