#pragma once
// Shows a form's retained surface. The surface is cut into tiles, each shown as its own texture;
// presenting a rectangle rebuilds only the tiles it touches, so the toolkit sees (and redraws)
// just that part of the window while the rest of its picture stays as it was.

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/window_surface.h"

class TSurfaceView : public Gtk::Widget {
public:
    static constexpr int kTileSize = 64;

    explicit TSurfaceView(WindowSurface& surface);

    // The surface has a new size: every tile is rebuilt.
    void SurfaceResized(int width, int height);
    // Pixels in rect changed: rebuilds the tiles it touches at the next frame.
    void Present(const TRect& rect);

    // How many tiles were rebuilt since the view was made (for tests of partial presenting).
    int TilesRebuilt() const { return tilesRebuilt_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Tile {
        Glib::RefPtr<Gdk::Texture> texture;
        bool stale = true;
    };
    TRect TileRect(int column, int row) const;
    Glib::RefPtr<Gdk::Texture> BuildTexture(const TRect& rect);

    WindowSurface& surface_;
    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Tile> tiles_;
    std::vector<uint8_t> scratch_;
    int tilesRebuilt_ = 0;
};
