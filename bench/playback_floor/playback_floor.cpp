// The floor for the program's playback cost: a bare GTK 4 window doing what the program's
// window does while its animation plays, and nothing else. A 373 x 280 window holds a focused
// text view in the editor's font and language (Traditional Chinese) and, in its lower-left
// corner, a 106 x 100 picture whose pixels change every 70 ms, where the program has its
// animation. It uses the renderer the program uses (cairo, unless GSK_RENDERER says otherwise)
// and, as the program does with that renderer, keeps the toolkit from opening OpenGL, which
// would load the system's GL driver. Run by bench/playback_cost.sh and bench/start_time.sh.
//
// With --thread the pixels change the way the program changes them: a thread of its own waits
// out the 70 ms on a condition variable, writes the new picture under a lock and hands the redraw
// to the UI thread. That is the least such a design costs, the second wake-up per frame included.

#include <cairo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/gtk/renderer_choice.h"

namespace {

constexpr int kPictureWidth = 106;
constexpr int kPictureHeight = 100;

constexpr auto kFrameDelay = std::chrono::milliseconds(70);

struct Picture {
    GtkWidget* area = nullptr;
    cairo_surface_t* pixels = nullptr;
    int frame = 0;
    // The ticking thread's share (--thread): it writes into `drawn`, the UI thread copies from it.
    std::mutex lock;
    std::condition_variable stop;
    bool stopping = false;
    uint32_t drawn[kPictureHeight][kPictureWidth] = {};
};

// A moving diagonal pattern, so every pixel changes.
void DrawPattern(uint32_t* row, int y, int frame) {
    for (int x = 0; x < kPictureWidth; ++x) {
        const uint32_t v = static_cast<uint32_t>((x + y + frame * 7) & 0xFF);
        row[x] = (v << 16) | ((255 - v) << 8) | ((v * 3) & 0xFF);
    }
}

// Runs fill(row, y) on each row of the picture's surface, then asks for a redraw.
template <typename Fill>
void UpdateSurface(Picture& picture, Fill fill) {
    cairo_surface_flush(picture.pixels);
    uint8_t* bits = cairo_image_surface_get_data(picture.pixels);
    const int stride = cairo_image_surface_get_stride(picture.pixels);
    for (int y = 0; y < kPictureHeight; ++y)
        fill(reinterpret_cast<uint32_t*>(bits + y * stride), y);
    cairo_surface_mark_dirty(picture.pixels);
    gtk_widget_queue_draw(picture.area);
}

// A new picture each tick, drawn on the UI thread.
gboolean NextFrame(gpointer data) {
    auto* picture = static_cast<Picture*>(data);
    ++picture->frame;
    UpdateSurface(*picture, [&](uint32_t* row, int y) { DrawPattern(row, y, picture->frame); });
    return G_SOURCE_CONTINUE;
}

// The UI thread's half of a tick made elsewhere: the drawn picture onto the surface.
gboolean ShowDrawnFrame(gpointer data) {
    auto* picture = static_cast<Picture*>(data);
    std::lock_guard<std::mutex> hold(picture->lock);
    UpdateSurface(*picture, [&](uint32_t* row, int y) {
        std::memcpy(row, picture->drawn[y], sizeof picture->drawn[y]);
    });
    return G_SOURCE_REMOVE;
}

// The ticking thread: waits out a frame's delay, draws the next picture, hands it over.
void TickOnThread(Picture* picture) {
    std::unique_lock<std::mutex> hold(picture->lock);
    for (int frame = 1;; ++frame) {
        const auto due = std::chrono::steady_clock::now() + kFrameDelay;
        if (picture->stop.wait_until(hold, due, [&] { return picture->stopping; })) return;
        for (int y = 0; y < kPictureHeight; ++y) DrawPattern(picture->drawn[y], y, frame);
        g_idle_add(ShowDrawnFrame, picture);
    }
}

void DrawPicture(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
    cairo_set_source_surface(cr, static_cast<Picture*>(data)->pixels, 0, 0);
    cairo_paint(cr);
}

void Build(Picture* picture, GMainLoop* loop, bool ownThread) {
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
    // The one text view on the display: a sheet for the whole display styles it (GTK 4.10
    // deprecated sheets for a single widget, and 4.12 renamed loading one).
    GtkCssProvider* css = gtk_css_provider_new();
    const char* const rules =
        "textview { font-family: 'DejaVu Sans', 'AR PL UMing TW'; font-size: 13px; }";
#if GTK_CHECK_VERSION(4, 12, 0)
    gtk_css_provider_load_from_string(css, rules);
#else
    gtk_css_provider_load_from_data(css, rules, -1);
#endif
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(view),
                                               GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
    gtk_fixed_put(GTK_FIXED(layer), scroller, 0, 0);

    picture->pixels = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
    picture->area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(picture->area), kPictureWidth);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(picture->area), kPictureHeight);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(picture->area), DrawPicture, picture, nullptr);
    gtk_fixed_put(GTK_FIXED(layer), picture->area, 0, 180);

    gtk_window_set_child(GTK_WINDOW(window), layer);
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(view);
    if (!ownThread) g_timeout_add(static_cast<guint>(kFrameDelay.count()), NextFrame, picture);
}

}  // namespace

int main(int argc, char** argv) {
    const bool ownThread = argc > 1 && std::strcmp(argv[1], "--thread") == 0;
    ChooseCairoRenderer();  // the program's own choice, OpenGL closed on every GTK version
    gtk_init();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Picture picture;
    Build(&picture, loop, ownThread);
    std::thread ticker;
    if (ownThread) ticker = std::thread(TickOnThread, &picture);
    g_main_loop_run(loop);
    if (ticker.joinable()) {
        {
            std::lock_guard<std::mutex> hold(picture.lock);
            picture.stopping = true;
        }
        picture.stop.notify_one();
        ticker.join();
    }
    // A hand-over still queued must not reach the picture after this.
    while (g_idle_remove_by_data(&picture)) {
    }
    g_main_loop_unref(loop);
    cairo_surface_destroy(picture.pixels);
    return 0;
}
