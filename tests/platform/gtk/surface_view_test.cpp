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
#include "platform/gtk/gobject_watch.h"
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

// Presenting a rectangle shows its new pixels and nothing else new: a small one as a patch of
// its own (the rectangle and a pixel around it), a large one through the tiles it touches.
TEST(SurfaceViewTest, PresentingARectangleUpdatesItsPatchOrTheTilesItTouches) {
    InitGtkForTests();
    const TGObjectLeakCheck leaks;  // before the view: it goes after it
    WindowSurface surface(374, 284);
    Fill(surface, kBefore);
    TSurfaceView view(surface);
    TToplevelWindow window;
    gtk_window_set_child(window.Window(), view.Widget());
    gtk_window_present(window.Window());
    ASSERT_TRUE(PumpGtkUntil([&] {
        return gtk_widget_get_mapped(view.Widget()) && Shown(view).Pixel(370, 280) == kBefore;
    })) << "the first frame never showed the surface";

    const auto inside = [](const TRect& r, int x, int y) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    const auto onTiles = [](const TRect& r, int x, int y) {  // the tiles r touches
        const int t = TSurfaceView::kTileSize;
        return x / t >= r.Left / t && x / t <= (r.Right - 1) / t && y / t >= r.Top / t &&
               y / t <= (r.Bottom - 1) / t;
    };
    const auto grown = [](const TRect& r) {
        return Rect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
    };
    const int xs[] = {0, 63, 64, 105, 106, 107, 127, 128, 200, 255, 256, 320, 373};
    const int ys[] = {0, 63, 64, 100, 127, 128, 188, 189, 190, 255, 256, 279, 280, 283};
    // Waits for `probe` to show `after`, then checks every probed pixel against shows(x, y).
    const auto check = [&](const char* step, int px, int py, uint32_t after,
                           const std::function<uint32_t(int, int)>& shows) {
        ASSERT_TRUE(PumpGtkUntil([&] { return Shown(view).Pixel(px, py) == after; }))
            << step << ": the presented area never changed";
        const Shown shown(view);
        ASSERT_EQ(shown.Width(), 374);
        ASSERT_EQ(shown.Height(), 284);
        for (int y : ys) {
            for (int x : xs)
                EXPECT_EQ(shown.Pixel(x, y), shows(x, y)) << step << " at " << x << "," << y;
        }
    };

    // The surface changes everywhere, but only the animation's area is presented.
    const TRect animation = Rect(0, 190, 106, 280);
    Fill(surface, kAfter);
    view.Present(animation);
    view.Present(Rect(500, 500, 600, 600));  // off the surface: touches nothing
    check("small", 0, 190, kAfter,
          [&](int x, int y) { return inside(grown(animation), x, y) ? kAfter : kBefore; });

    // Presented again, the patch alone follows the surface.
    constexpr uint32_t kThird = 0x00C000;
    Fill(surface, kThird);
    view.Present(animation);
    check("again", 0, 190, kThird,
          [&](int x, int y) { return inside(grown(animation), x, y) ? kThird : kBefore; });

    // A large rectangle updates the tiles it touches (and the patch over them).
    const TRect large = Rect(100, 0, 300, 150);
    view.Present(large);
    check("large", 200, 100, kThird, [&](int x, int y) {
        return inside(grown(animation), x, y) || onTiles(large, x, y) ? kThird : kBefore;
    });

    // Past kMaxPatches, the least recently presented patch goes and the tiles under it show
    // the surface as it is now.
    constexpr uint32_t kFourth = 0xFFFF00;
    Fill(surface, kFourth);
    for (size_t i = 0; i < TSurfaceView::kMaxPatches; ++i) {
        view.Present(Rect(300 + static_cast<int>(i), 260, 310 + static_cast<int>(i), 270));
    }
    check("evicted", 0, 250, kFourth, [&](int x, int y) {
        if (onTiles(grown(animation), x, y)) return kFourth;
        if (x >= 299 && y >= 259 && x <= 313 && y <= 270) return kFourth;  // the new patches
        return inside(grown(animation), x, y) || onTiles(large, x, y) ? kThird : kBefore;
    });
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
    const TGObjectLeakCheck leaks;  // before the view: it goes after it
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
    const TGObjectLeakCheck leaks;  // before the view: it goes after it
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

// A patch over older tiles shows what tiles built afresh show: the same device pixels at an
// integer scale; at a fractional one, where a device pixel sits exactly between surface pixels
// either may be taken, and at a patch's edge the two may be mixed, but nothing else: no seam.
TEST(SurfaceViewTest, APatchOverOlderTilesShowsTheSurfaceWithoutSeams) {
    InitGtkForTests();
    const TGObjectLeakCheck leaks;  // before the view: it goes after it
    constexpr int kWidth = 150, kHeight = 100;
    WindowSurface surface(kWidth, kHeight);
    const auto before = [](int x, int y) -> uint32_t {
        return (x * 7 + y * 3) % 2 ? 0x204060 : 0x80C040;
    };
    Paint(surface, before);
    RenderedView patched(surface);
    int width = 0, height = 0;
    patched.Render(1.0, width, height);  // builds every tile from the old pixels

    const TRect inOneTile = Rect(20, 30, 61, 60);
    const TRect acrossTiles = Rect(70, 50, 110, 80);  // across the tile edge at y 64
    const auto after = [&](int x, int y) -> uint32_t {
        const TPoint p{x, y};
        return PtInRect(inOneTile, p) || PtInRect(acrossTiles, p) ? 0xF0E0D0u : before(x, y);
    };
    Paint(surface, after);
    patched.Present(inOneTile);
    patched.Present(acrossTiles);

    RenderedView fresh(surface);
    for (const double scale : {1.0, 2.0}) {
        int freshWidth = 0, freshHeight = 0;
        const std::vector<uint32_t> expected = fresh.Render(scale, freshWidth, freshHeight);
        const std::vector<uint32_t> shown = patched.Render(scale, width, height);
        ASSERT_EQ(shown.size(), expected.size());
        int wrong = 0;
        for (size_t i = 0; i < shown.size(); ++i) wrong += shown[i] != expected[i];
        EXPECT_EQ(wrong, 0) << "device pixels unlike a fresh view's at scale " << scale;
    }
    for (const double scale : {1.25, 1.5, 2.5}) {
        const std::vector<uint32_t> shown = patched.Render(scale, width, height);
        int wrong = 0;
        // Device pixels wholly inside the surface's area.
        for (int dy = 0; dy < static_cast<int>(kHeight * scale); ++dy) {
            for (int dx = 0; dx < static_cast<int>(kWidth * scale); ++dx) {
                // The surface pixels the device pixel touches, its edges included.
                const int x0 = static_cast<int>(std::floor(dx / scale));
                const int x1 = std::min(kWidth - 1, static_cast<int>(std::floor((dx + 1) / scale)));
                const int y0 = static_cast<int>(std::floor(dy / scale));
                const int y1 =
                    std::min(kHeight - 1, static_cast<int>(std::floor((dy + 1) / scale)));
                const uint32_t pixel = shown[static_cast<size_t>(dy) * width + dx];
                for (int shift : {0, 8, 16}) {
                    uint32_t low = 255, high = 0;
                    for (int y = y0; y <= y1; ++y) {
                        for (int x = x0; x <= x1; ++x) {
                            low = std::min(low, after(x, y) >> shift & 0xFF);
                            high = std::max(high, after(x, y) >> shift & 0xFF);
                        }
                    }
                    const uint32_t channel = pixel >> shift & 0xFF;
                    if (channel + 1 < low || channel > high + 1) {
                        ++wrong;
                        break;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0)
            << "device pixels with a colour of none of their surface pixels at scale " << scale;
    }
}

}  // namespace
