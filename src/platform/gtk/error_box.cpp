#include "platform/gtk/error_box.h"

#include <cmath>

#include "platform/gtk/gobject_holders.h"

namespace {

constexpr int kIconSize = 32;

// The classic error icon: a white cross on a red disc, drawn here so that it never depends on
// an icon theme being installed.
void DrawErrorIcon(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer) {
    const double size = std::min(width, height);
    const double middle = size / 2.0;
    cairo_arc(cr, middle, middle, middle - 1.0, 0.0, 2.0 * M_PI);
    cairo_set_source_rgb(cr, 0.80, 0.0, 0.0);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.45, 0.0, 0.0);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const double arm = size * 0.2;
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_set_line_width(cr, size * 0.12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, middle - arm, middle - arm);
    cairo_line_to(cr, middle + arm, middle + arm);
    cairo_move_to(cr, middle + arm, middle - arm);
    cairo_line_to(cr, middle - arm, middle + arm);
    cairo_stroke(cr);
}

}  // namespace

void RunErrorBox(GtkWindow* owner, const std::string& caption, const std::string& text, bool modal,
                 const std::function<bool()>& abandon) {
    const TToplevelWindow box;
    GtkWindow* window = box.Window();
    gtk_window_set_title(window, caption.c_str());
    gtk_window_set_modal(window, modal);
    gtk_window_set_resizable(window, FALSE);
    if (owner != nullptr && gtk_widget_get_visible(GTK_WIDGET(owner)))
        gtk_window_set_transient_for(window, owner);

    // The window owns its widgets from here on.
    GtkWidget* icon = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(icon), kIconSize);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(icon), kIconSize);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(icon), &DrawErrorIcon, nullptr, nullptr);

    GtkWidget* message = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
    gtk_label_set_selectable(GTK_LABEL(message), TRUE);
    gtk_label_set_xalign(GTK_LABEL(message), 0.0f);

    GtkWidget* ok = gtk_button_new_with_label("OK");
    gtk_widget_set_halign(ok, GTK_ALIGN_END);
    gtk_widget_set_size_request(ok, 75, -1);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_append(GTK_BOX(row), icon);
    gtk_box_append(GTK_BOX(row), message);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(column, 12);
    gtk_widget_set_margin_end(column, 12);
    gtk_widget_set_margin_top(column, 12);
    gtk_widget_set_margin_bottom(column, 12);
    gtk_box_append(GTK_BOX(column), row);
    gtk_box_append(GTK_BOX(column), ok);
    gtk_window_set_child(window, column);
    gtk_window_set_default_widget(window, ok);

    bool closed = false;
    // Disconnected before the box is destroyed: its last signals find nothing of this call.
    TSignalConnections signals;
    signals.Connect(ok, "clicked", G_CALLBACK(+[](GtkButton*, gpointer closing) {
                        gtk_widget_set_visible(GTK_WIDGET(closing), FALSE);
                    }),
                    window);
    // Closed from its title bar, the window would be destroyed without being hidden, and the
    // wait below would never end: it is hidden instead, as OK does.
    signals.Connect(window, "close-request",
                    G_CALLBACK(+[](GtkWindow* closing, gpointer) -> gboolean {
                        gtk_widget_set_visible(GTK_WIDGET(closing), FALSE);
                        return TRUE;
                    }),
                    nullptr);
    signals.Connect(
        window, "hide",
        G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &closed);
    gtk_window_present(window);
    gtk_widget_grab_focus(ok);
    // A modal wait that keeps the UI thread's loop (and its hand-overs) running.
    while (!closed && !(abandon && abandon())) g_main_context_iteration(nullptr, TRUE);
}
