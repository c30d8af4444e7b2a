#pragma once
// Shows a form's retained surface. The surface is cut into tiles, each kept as a finished render
// node holding a copy of its pixels; presenting a rectangle rebuilds only the tiles it touches.
// The renderer sees the other tiles' nodes unchanged, redraws just the changed part of the
// window, and copies the kept pixels as they are (texture nodes would be converted through
// floating point on every frame, all of them).
//
// At a display scale above 1 every surface pixel becomes a solid block (nearest neighbour, never
// smoothed), and tile edges leave no seams, at fractional scales too.

#include <gtk/gtk.h>

#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/window_surface.h"
#include "platform/gtk/gobject_holders.h"

class TSurfaceView {
public:
    static constexpr int kTileSize = 64;

    explicit TSurfaceView(WindowSurface& surface);
    ~TSurfaceView();
    TSurfaceView(const TSurfaceView&) = delete;
    TSurfaceView& operator=(const TSurfaceView&) = delete;

    // The widget that shows the surface; it lives at least as long as this object, and draws
    // nothing once this object is gone.
    GtkWidget* Widget() const { return widget_.get(); }

    // The surface has a new size: every tile is rebuilt.
    void SurfaceResized(int width, int height);
    // Pixels in rect changed: rebuilds the tiles it touches at the next frame.
    void Present(const TRect& rect);

    // The widget's own size request and drawing.
    int Measure(GtkOrientation orientation) const;
    void Snapshot(GtkSnapshot* snapshot);

private:
    struct Tile {
        GskRenderNode* node = nullptr;  // owned
        bool stale = true;
    };
    TRect TileRect(int column, int row) const;
    TRect NodeRect(int column, int row) const;
    GskRenderNode* BuildNode(const TRect& rect);
    void DropTiles();

    WindowSurface& surface_;
    TGObjectPtr<GtkWidget> widget_;
    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Tile> tiles_;
};
