// The floor for the program's playback cost: a bare GTK 4 window doing what the program's
// window does while its animation plays, and nothing else. A 373 x 280 window holds a focused
// text view in the editor's font and language (Traditional Chinese) and, in its lower-left
// corner, a 106 x 90 picture whose pixels change every 70 ms. It uses the renderer the program
// uses (cairo, unless GSK_RENDERER says otherwise). Run by bench/playback_cost.sh.

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>

namespace {

constexpr int kPictureWidth = 106;
constexpr int kPictureHeight = 90;

struct Picture {
    GtkWidget* area = nullptr;
    cairo_surface_t* pixels = nullptr;
    int frame = 0;
};

// A new picture each tick: a moving diagonal pattern, so every pixel changes.
gboolean NextFrame(gpointer data) {
    auto* picture = static_cast<Picture*>(data);
    ++picture->frame;
    cairo_surface_flush(picture->pixels);
    uint8_t* bits = cairo_image_surface_get_data(picture->pixels);
    const int stride = cairo_image_surface_get_stride(picture->pixels);
    for (int y = 0; y < kPictureHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + y * stride);
        for (int x = 0; x < kPictureWidth; ++x) {
            const uint32_t v = static_cast<uint32_t>((x + y + picture->frame * 7) & 0xFF);
            row[x] = (v << 16) | ((255 - v) << 8) | ((v * 3) & 0xFF);
        }
    }
    cairo_surface_mark_dirty(picture->pixels);
    gtk_widget_queue_draw(picture->area);
    return G_SOURCE_CONTINUE;
}

void DrawPicture(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    cairo_set_source_surface(cr, static_cast<Picture*>(data)->pixels, 0, 0);
    cairo_paint(cr);
}

void Build(Picture* picture, GMainLoop* loop) {
    GtkWidget* window = gtk_window_new();
    g_signal_connect(window, "close-request",
                     G_CALLBACK(+[](GtkWindow*, gpointer loop) -> gboolean {
                         g_main_loop_quit(static_cast<GMainLoop*>(loop));
                         return FALSE;
                     }),
                     loop);
    gtk_window_set_title(GTK_WINDOW(window), "Playback floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 373, 280);

    GtkWidget* layer = gtk_fixed_new();
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroller, 373, 190);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextTag* language =
        gtk_text_buffer_create_tag(buffer, nullptr, "language", "zh-tw", nullptr);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_apply_tag(buffer, language, &start, &end);
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "textview { font-family: 'DejaVu Sans', 'AR PL UMing TW'; font-size: 13px; }", -1);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(css);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
    gtk_fixed_put(GTK_FIXED(layer), scroller, 0, 0);

    picture->pixels = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
    picture->area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(picture->area), kPictureWidth);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(picture->area), kPictureHeight);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(picture->area), DrawPicture, picture, nullptr);
    gtk_fixed_put(GTK_FIXED(layer), picture->area, 0, 190);

    gtk_window_set_child(GTK_WINDOW(window), layer);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(view);
    g_timeout_add(70, NextFrame, picture);
}

}  // namespace

int main() {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    gtk_init();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Picture picture;
    Build(&picture, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    cairo_surface_destroy(picture.pixels);
    return 0;
}
