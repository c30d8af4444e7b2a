// The form's surface on screen: presenting a rectangle updates the tiles it touches, and only
// those; a display scale enlarges every pixel to a solid block without seams at the tiles' edges.

#include "platform/gtk/surface_view.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/gtk/gobject_holders.h"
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
        GdkPaintable* paintable = gtk_widget_paintable_new(view.Widget());
        width_ = gtk_widget_get_width(view.Widget());
        height_ = gtk_widget_get_height(view.Widget());
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), width_, height_);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width_, 1),
                                            std::max(height_, 1));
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
        const uint8_t* row =
            cairo_image_surface_get_data(image_) + y * cairo_image_surface_get_stride(image_);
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
    TToplevelWindow window;
    gtk_window_set_child(window.Window(), view.Widget());
    gtk_window_present(window.Window());
    ASSERT_TRUE(PumpGtkUntil([&] {
        return gtk_widget_get_mapped(view.Widget()) && Shown(view).Pixel(370, 280) == kBefore;
    })) << "the first frame never showed the surface";

    // The surface changes everywhere, but only the animation's area is presented: x 0..105,
    // y 190..279 lies on the 64-pixel tiles of columns 0-1 and rows 2-4.
    Fill(surface, kAfter);
    view.Present(Rect(0, 190, 106, 280));
    view.Present(Rect(500, 500, 600, 600));  // off the surface: touches nothing
    const auto expected = [](int x, int y) {
        const bool touched = x / TSurfaceView::kTileSize <= 1 && y / TSurfaceView::kTileSize >= 2;
        return touched ? kAfter : kBefore;
    };
    ASSERT_TRUE(PumpGtkUntil([&] { return Shown(view).Pixel(0, 190) == kAfter; }))
        << "the presented area never changed";
    const Shown shown(view);
    ASSERT_EQ(shown.Width(), 374);
    ASSERT_EQ(shown.Height(), 284);
    // Every tile's corners and middle.
    for (int y : {0, 63, 64, 100, 127, 128, 190, 255, 256, 283}) {
        for (int x : {0, 63, 64, 105, 127, 128, 200, 255, 256, 320, 373}) {
            EXPECT_EQ(shown.Pixel(x, y), expected(x, y)) << "at " << x << "," << y;
        }
    }
    gtk_window_set_child(window.Window(), nullptr);
}

// What the view hands the renderer, drawn the way the program's renderer draws it (cairo) at a
// display scale, over a background no surface pixel has.
class RenderedView : public TSurfaceView {
public:
    using TSurfaceView::TSurfaceView;

    // 0xRRGGBB per device pixel, row by row.
    std::vector<uint32_t> Render(double scale, int& width, int& height) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        Snapshot(snapshot);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        width = static_cast<int>(std::ceil(bounds.size.width * scale));
        height = static_cast<int>(std::ceil(bounds.size.height * scale));
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 1.0, 0.0, 1.0);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        cairo_surface_flush(image);
        std::vector<uint32_t> pixels;
        const uint8_t* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
        }
        cairo_surface_destroy(image);
        gsk_render_node_unref(node);
        return pixels;
    }
};

// Fills the surface with colour(x, y) (0xRRGGBB).
void Paint(WindowSurface& surface, const std::function<uint32_t(int, int)>& colour) {
    surface.WithPixels([&](const PixelView& view) {
        for (int y = 0; y < view.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(view.Row(y));
            for (int x = 0; x < view.width; ++x) row[x] = colour(x, y);
        }
    });
}

TEST(SurfaceViewTest, AtAnIntegerScaleEveryPixelBecomesASolidBlock) {
    InitGtkForTests();
    // 150 x 100: tile edges at 64 and 128 across, 64 down, and partial tiles at the ends.
    WindowSurface surface(150, 100);
    const auto checker = [](int x, int y) -> uint32_t {
        return ((x + y) % 2 == 0) ? 0x204060 : (x % 7 == 0 ? 0xF0E0D0 : 0x80C040);
    };
    Paint(surface, checker);
    RenderedView view(surface);
    for (const int scale : {2, 3}) {
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels = view.Render(scale, width, height);
        ASSERT_EQ(width, 150 * scale);
        ASSERT_EQ(height, 100 * scale);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[static_cast<size_t>(y) * width + x] != checker(x / scale, y / scale))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "device pixels that are not their surface pixel at scale " << scale;
    }
}

TEST(SurfaceViewTest, AtFractionalScalesTileEdgesLeaveNoSeams) {
    InitGtkForTests();
    WindowSurface surface(150, 100);
    Paint(surface, [](int, int) { return 0x336699u; });
    RenderedView view(surface);
    for (const double scale : {1.25, 1.5, 1.75, 2.5}) {
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels = view.Render(scale, width, height);
        // Device pixels wholly inside the surface's area; the last, partly covered column and
        // row belong to the window's edge, not to a tile's.
        const int inside = static_cast<int>(std::floor(150 * scale));
        const int insideDown = static_cast<int>(std::floor(100 * scale));
        int wrong = 0;
        for (int y = 0; y < insideDown; ++y) {
            for (int x = 0; x < inside; ++x) {
                if (pixels[static_cast<size_t>(y) * width + x] != 0x336699u) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "seam pixels at scale " << scale;
    }
}

}  // namespace
