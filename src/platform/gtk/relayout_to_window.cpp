#include "platform/gtk/relayout_to_window.h"

#include "platform/gtk/guarded_callback.h"

namespace {

void RelayoutToWindow(GtkWidget* view) {
    for (GtkWidget* widget = view; widget != nullptr; widget = gtk_widget_get_parent(widget))
        gtk_widget_queue_allocate(widget);
}

void OnBufferChanged(GtkTextBuffer*, gpointer view) { RelayoutToWindow(GTK_WIDGET(view)); }

void OnTagChanged(GtkTextBuffer*, GtkTextTag*, GtkTextIter*, GtkTextIter*, gpointer view) {
    RelayoutToWindow(GTK_WIDGET(view));
}

void OnScrolled(GtkAdjustment*, gpointer view) { RelayoutToWindow(GTK_WIDGET(view)); }

void OnMarkSet(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, gpointer view) {
    // Only the caret and the selection's other end are the user's. The view keeps marks of its
    // own that it moves while it is being laid out; a layout asked for then would be left over
    // when the frame paints, and the view would be drawn without a current allocation.
    if (mark == gtk_text_buffer_get_insert(buffer) ||
        mark == gtk_text_buffer_get_selection_bound(buffer)) {
        RelayoutToWindow(GTK_WIDGET(view));
    }
}

}  // namespace

void RelayoutOnEveryChange(GtkTextView* view, TSignalConnections& signals) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    signals.Connect(buffer, "changed", G_CALLBACK(Guarded<OnBufferChanged>), view);
    signals.Connect(buffer, "apply-tag", G_CALLBACK(Guarded<OnTagChanged>), view);
    signals.Connect(buffer, "remove-tag", G_CALLBACK(Guarded<OnTagChanged>), view);
    signals.Connect(buffer, "mark-set", G_CALLBACK(Guarded<OnMarkSet>), view);
    signals.Connect(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view)), "value-changed",
                    G_CALLBACK(Guarded<OnScrolled>), view);
}
