#include "platform/gtk/surface_view.h"

#include <gdk/gdk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

TSurfaceView::TSurfaceView(WindowSurface& surface) : surface_(surface) {
    set_focusable(false);  // windowless controls never take the keyboard focus
    set_can_target(true);
    SurfaceResized(surface.Width(), surface.Height());
}

void TSurfaceView::SurfaceResized(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    columns_ = (width_ + kTileSize - 1) / kTileSize;
    rows_ = (height_ + kTileSize - 1) / kTileSize;
    tiles_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), Tile{});
    queue_resize();
    queue_draw();
}

void TSurfaceView::Present(const TRect& rect) {
    TRect visible;
    if (!IntersectRect(visible, rect, Rect(0, 0, width_, height_))) return;
    for (int row = visible.Top / kTileSize; row <= (visible.Bottom - 1) / kTileSize; ++row) {
        for (int column = visible.Left / kTileSize; column <= (visible.Right - 1) / kTileSize; ++column) {
            tiles_[static_cast<size_t>(row) * columns_ + column].stale = true;
        }
    }
    queue_draw();
}

TRect TSurfaceView::TileRect(int column, int row) const {
    const int left = column * kTileSize, top = row * kTileSize;
    return Rect(left, top, std::min(left + kTileSize, width_), std::min(top + kTileSize, height_));
}

Glib::RefPtr<Gdk::Texture> TSurfaceView::BuildTexture(const TRect& rect) {
    const int stride = rect.Width() * 4;
    scratch_.assign(static_cast<size_t>(stride) * rect.Height(), 0xFF);
    surface_.CopyRect(rect, scratch_.data(), stride);
    // The surface's fourth byte is unused; the texture reads it as opaque alpha.
    for (size_t alpha = 3; alpha < scratch_.size(); alpha += 4) scratch_[alpha] = 0xFF;
    GBytes* bytes = g_bytes_new(scratch_.data(), scratch_.size());
    GdkTexture* texture = gdk_memory_texture_new(rect.Width(), rect.Height(),
                                                 GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, stride);
    g_bytes_unref(bytes);
    ++tilesRebuilt_;
    return Glib::wrap(texture);
}

void TSurfaceView::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_;
    minimumBaseline = naturalBaseline = -1;
}

void TSurfaceView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            Tile& tile = tiles_[static_cast<size_t>(row) * columns_ + column];
            const TRect rect = TileRect(column, row);
            if (tile.stale || !tile.texture) {
                tile.texture = BuildTexture(rect);
                tile.stale = false;
            }
            // An unchanged tile hands the renderer the same texture, which it knows is unchanged.
            snapshot->append_texture(tile.texture,
                                     Gdk::Rectangle(rect.Left, rect.Top, rect.Width(), rect.Height()));
        }
    }
}
