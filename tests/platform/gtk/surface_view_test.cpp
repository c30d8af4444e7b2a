// The form's surface on screen: presenting a rectangle updates the tiles it touches, and only
// those; the others keep the pixels they were built from.

#include "platform/gtk/surface_view.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdint>

#include "platform/gtk/gtk_test_support.h"

namespace {

constexpr uint32_t kBefore = 0x000080;
constexpr uint32_t kAfter = 0xFF0000;

void Fill(WindowSurface& surface, uint32_t pixel) {
    surface.WithPixels([&](const PixelView& view) {
        for (int y = 0; y < view.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(view.Row(y));
            for (int x = 0; x < view.width; ++x) row[x] = pixel;
        }
    });
}

// What the view shows now, drawn from the render nodes it hands the toolkit: 0xRRGGBB per pixel.
class Shown {
public:
    explicit Shown(TSurfaceView& view) {
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(view.gobj()));
        width_ = view.get_width();
        height_ = view.get_height();
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width_, height_);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width_, 1), std::max(height_, 1));
        if (node != nullptr) {
            cairo_t* cr = cairo_create(image_);
            gsk_render_node_draw(node, cr);
            cairo_destroy(cr);
            gsk_render_node_unref(node);
        }
        cairo_surface_flush(image_);
        g_object_unref(paintable);
    }
    ~Shown() { cairo_surface_destroy(image_); }

    // 0 outside the view (which has no size until it is laid out).
    uint32_t Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        const uint8_t* row = cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    cairo_surface_t* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

TEST(SurfaceViewTest, PresentingARectangleUpdatesExactlyTheTilesItTouches) {
    InitGtkForTests();
    WindowSurface surface(374, 284);
    Fill(surface, kBefore);
    TSurfaceView view(surface);
    Gtk::Window window;
    window.set_child(view);
    window.present();
    ASSERT_TRUE(PumpGtkUntil([&] { return view.get_mapped() && Shown(view).Pixel(370, 280) == kBefore; }))
        << "the first frame never showed the surface";

    // The surface changes everywhere, but only the animation's area is presented: x 0..105,
    // y 190..279 lies on the 64-pixel tiles of columns 0-1 and rows 2-4.
    Fill(surface, kAfter);
    view.Present(Rect(0, 190, 106, 280));
    view.Present(Rect(500, 500, 600, 600));  // off the surface: touches nothing
    const auto expected = [](int x, int y) {
        const bool touched = x / TSurfaceView::kTileSize <= 1 && y / TSurfaceView::kTileSize >= 2;
        return touched ? kAfter : kBefore;
    };
    ASSERT_TRUE(PumpGtkUntil([&] { return Shown(view).Pixel(0, 190) == kAfter; })) << "the presented area never changed";
    const Shown shown(view);
    ASSERT_EQ(shown.Width(), 374);
    ASSERT_EQ(shown.Height(), 284);
    // Every tile's corners and middle.
    for (int y : {0, 63, 64, 100, 127, 128, 190, 255, 256, 283}) {
        for (int x : {0, 63, 64, 105, 127, 128, 200, 255, 256, 320, 373}) {
            EXPECT_EQ(shown.Pixel(x, y), expected(x, y)) << "at " << x << "," << y;
        }
    }
    window.unset_child();
}

}  // namespace
