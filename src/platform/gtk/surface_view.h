#pragma once
// Shows a form's retained surface. The surface is cut into tiles, each kept as a finished render
// node holding a copy of its pixels. The renderer sees unchanged nodes as unchanged, redraws just
// the changed part of the window, and copies the kept pixels as they are (texture nodes would be
// converted through floating point on every frame, all of them).
//
// A small presented rectangle becomes a patch: a node of its own, drawn over the tiles, rebuilt
// whenever that same rectangle is presented again. An animation presents the same rectangle on
// every frame, and the window then redraws exactly that rectangle from one node instead of every
// tile it touches (and whatever lies over those tiles). A handful of patches are kept, the least
// recently presented goes first, and the tiles under it are rebuilt when it goes.
//
// At a whole display scale the nodes hold the surface's device pixels as they are (the surface
// is kept at that scale: its captions are already rasterised finely, its pictures enlarged); the
// view draws nothing of its own. Where the display's scale is not the surface's (fractional
// scales, or the moment before the surface is painted again at a new one) each pixel becomes a
// solid block of nearest neighbours, never smoothed, and tile edges leave no seams.

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/window_surface.h"
#include "platform/gtk/gobject_holders.h"

class TSurfaceView {
public:
    static constexpr int kTileSize = 64;
    static constexpr size_t kMaxPatches = 4;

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
    struct Patch {
        TRect presented;                // the rectangle as presented
        TRect shown;                    // what its node shows: that rectangle and a pixel around it
        GskRenderNode* node = nullptr;  // owned
        bool stale = true;
        uint64_t lastPresent = 0;
    };
    TRect TileRect(int column, int row) const;
    TRect NodeRect(int column, int row) const;
    void MarkTilesStale(const TRect& rect);
    void MarkPatchesStale(const TRect& rect);
    void AddPatch(const TRect& rect);
    void RemovePatch(size_t index);
    GskRenderNode* BuildNode(const TRect& rect);
    void DropNodes();

    WindowSurface& surface_;
    TGObjectPtr<GtkWidget> widget_;
    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Tile> tiles_;
    std::vector<Patch> patches_;  // drawn in this order, over the tiles
    uint64_t presents_ = 0;
    int nodeScale_ = 1;  // the widget's scale factor the nodes were made for
};
