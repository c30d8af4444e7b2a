#pragma once
// Small steps on a text view and its buffer that the editor's parts share.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "platform/base/c_handle.h"

// The text from start to end, hidden characters included.
inline std::string TextBetween(const GtkTextIter& start, const GtkTextIter& end) {
    const TCHandle<char, g_free> text(gtk_text_iter_get_text(&start, &end));
    return text.get();
}

inline GtkTextIter IterAtOffset(GtkTextBuffer* buffer, int offset) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
    return at;
}

inline GtkTextIter IterAtCaret(GtkTextBuffer* buffer) {
    GtkTextIter at;
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    return at;
}

// Text as UTF-8 the buffer can take: invalid bytes are replaced, never passed on.
inline std::string ValidUtf8(std::string_view text) {
    const auto length = static_cast<gssize>(text.size());
    if (g_utf8_validate(text.data(), length, nullptr)) return std::string(text);
    const TCHandle<char, g_free> valid(g_utf8_make_valid(text.data(), length));
    return valid.get();
}

inline void ScrollToCaret(GtkTextView* view) {
    gtk_text_view_scroll_to_mark(view, gtk_text_buffer_get_insert(gtk_text_view_get_buffer(view)),
                                 0.0, FALSE, 0.0, 0.0);
}
