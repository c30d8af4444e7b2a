#include "platform/gtk/surface_view.h"

#include <cairo.h>

#include <algorithm>
#include <exception>

#include "platform/base/c_handle.h"
#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/ui_callback.h"
#include "platform/vcl/ui_thread.h"

namespace {

// The widget: its size request and its drawing are the view's, while the view lives.
struct SurfaceWidget {
    GtkWidget parent;
    TSurfaceView* view;
};

struct SurfaceWidgetClass {
    GtkWidgetClass parent;
};

GType SurfaceWidgetType();

SurfaceWidget* AsSurfaceWidget(gpointer widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, SurfaceWidgetType(), SurfaceWidget);
}

void MeasureSurface(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                    int* minimumBaseline, int* naturalBaseline) {
    const TSurfaceView* view = AsSurfaceWidget(widget)->view;
    *minimum = *natural = view != nullptr ? view->Measure(orientation) : 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void SnapshotSurface(GtkWidget* widget, GtkSnapshot* snapshot) {
    TSurfaceView* view = AsSurfaceWidget(widget)->view;
    if (view == nullptr) return;
    try {
        view->Snapshot(snapshot);
    } catch (...) {
        // The toolkit is painting: the failure is reported once the frame is over (an error box
        // opened here would run the loop inside the paint), and the frame shows what was built.
        GuardUICallback(nullptr, [failure = std::current_exception()] {
            Post([failure] { std::rethrow_exception(failure); });
        });
    }
}

void InitSurfaceWidgetClass(gpointer klass, gpointer) {
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = MeasureSurface;
    widgetClass->snapshot = SnapshotSurface;
}

GType SurfaceWidgetType() {
    static const GType type = g_type_register_static_simple(
        GTK_TYPE_WIDGET, "AnimpadSurfaceWidget", sizeof(SurfaceWidgetClass), InitSurfaceWidgetClass,
        sizeof(SurfaceWidget), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

}  // namespace

TSurfaceView::TSurfaceView(WindowSurface& surface)
    : surface_(surface),
      widget_(
          TGObjectPtr<GtkWidget>::Hold(GTK_WIDGET(g_object_new(SurfaceWidgetType(), nullptr)))) {
    AsSurfaceWidget(widget_.get())->view = this;
    gtk_widget_set_focusable(widget_.get(), FALSE);  // windowless controls never take the focus
    gtk_widget_set_can_target(widget_.get(), TRUE);
    SurfaceResized(surface.Width(), surface.Height());
}

TSurfaceView::~TSurfaceView() {
    // A parent may keep the widget a while longer; it no longer reaches this object.
    AsSurfaceWidget(widget_.get())->view = nullptr;
    DropNodes();
}

namespace {

// A presented rectangle gets a patch of its own when it covers at most this share of the
// surface; larger ones update the tiles.
constexpr int kPatchShareDivisor = 4;

void DropNode(GskRenderNode*& node) {
    if (node != nullptr) gsk_render_node_unref(node);
    node = nullptr;
}

bool Overlap(const TRect& a, const TRect& b) {
    TRect common;
    return IntersectRect(common, a, b);
}

}  // namespace

void TSurfaceView::DropNodes() {
    for (Tile& tile : tiles_) DropNode(tile.node);
    for (Patch& patch : patches_) DropNode(patch.node);
    patches_.clear();
}

void TSurfaceView::SurfaceResized(int width, int height) {
    ANIMPAD_REQUIRE_UI_THREAD();
    width = std::max(0, width);
    height = std::max(0, height);
    // A relayout of the window reports the size again; rebuilding then would redraw it all.
    if (width == width_ && height == height_ && !tiles_.empty()) return;
    width_ = width;
    height_ = height;
    columns_ = (width_ + kTileSize - 1) / kTileSize;
    rows_ = (height_ + kTileSize - 1) / kTileSize;
    DropNodes();
    tiles_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), Tile{});
    gtk_widget_queue_resize(widget_.get());
    gtk_widget_queue_draw(widget_.get());
}

// Every point of a presented rectangle must show its new pixels in the topmost node there: the
// rectangle's own patch and the patches drawn after it, or else a new patch, or else the tiles
// and every patch over them.
void TSurfaceView::Present(const TRect& rect) {
    ANIMPAD_REQUIRE_UI_THREAD();
    TRect visible;
    if (!IntersectRect(visible, rect, Rect(0, 0, width_, height_))) return;
    ++presents_;
    const auto same = std::find_if(patches_.begin(), patches_.end(),
                                   [&](const Patch& patch) { return patch.presented == visible; });
    if (same != patches_.end()) {
        same->stale = true;
        same->lastPresent = presents_;
        // A patch drawn over this one would hide part of it every time: it goes (once).
        const size_t index = static_cast<size_t>(same - patches_.begin());
        for (size_t later = patches_.size(); later-- > index + 1;) {
            if (Overlap(patches_[later].shown, visible)) RemovePatch(later);
        }
    } else if (static_cast<int64_t>(visible.Width()) * visible.Height() * kPatchShareDivisor <=
               static_cast<int64_t>(width_) * height_) {
        AddPatch(visible);
    } else {
        MarkTilesStale(visible);
        MarkPatchesStale(visible);
    }
    gtk_widget_queue_draw(widget_.get());
}

void TSurfaceView::MarkTilesStale(const TRect& rect) {
    // A tile's node also shows the first column and row of its neighbours (NodeRect).
    const TRect reach = Rect(rect.Left - 1, rect.Top - 1, rect.Right, rect.Bottom);
    TRect visible;
    if (!IntersectRect(visible, reach, Rect(0, 0, width_, height_))) return;
    for (int row = visible.Top / kTileSize; row <= (visible.Bottom - 1) / kTileSize; ++row) {
        for (int column = visible.Left / kTileSize; column <= (visible.Right - 1) / kTileSize;
             ++column) {
            tiles_[static_cast<size_t>(row) * columns_ + column].stale = true;
        }
    }
}

void TSurfaceView::MarkPatchesStale(const TRect& rect) {
    for (Patch& patch : patches_) {
        if (Overlap(patch.shown, rect)) patch.stale = true;
    }
}

void TSurfaceView::AddPatch(const TRect& rect) {
    Patch patch;
    patch.presented = rect;
    // The pixel around the rectangle: at a fractional scale the patch's edge falls inside device
    // pixels, and what shows through there must be pixels that did not change.
    IntersectRect(patch.shown, Rect(rect.Left - 1, rect.Top - 1, rect.Right + 1, rect.Bottom + 1),
                  Rect(0, 0, width_, height_));
    patch.lastPresent = presents_;
    patches_.push_back(patch);
    if (patches_.size() > kMaxPatches) {
        const auto oldest = std::min_element(
            patches_.begin(), patches_.end(),
            [](const Patch& a, const Patch& b) { return a.lastPresent < b.lastPresent; });
        RemovePatch(static_cast<size_t>(oldest - patches_.begin()));
    }
}

// What the patch covered shows what lies under it again, which may be older than the surface.
void TSurfaceView::RemovePatch(size_t index) {
    const TRect shown = patches_[index].shown;
    DropNode(patches_[index].node);
    patches_.erase(patches_.begin() + static_cast<std::ptrdiff_t>(index));
    MarkTilesStale(shown);
    MarkPatchesStale(shown);
}

TRect TSurfaceView::TileRect(int column, int row) const {
    const int left = column * kTileSize, top = row * kTileSize;
    return Rect(left, top, std::min(left + kTileSize, width_), std::min(top + kTileSize, height_));
}

// A tile's node reaches one column and one row into the tiles to its right and below, which are
// drawn after it. At a fractional scale a tile's edge falls inside device pixels; the next
// tile's edge is then blended over these same pixels rather than over the background, which
// would show as a seam.
TRect TSurfaceView::NodeRect(int column, int row) const {
    const TRect tile = TileRect(column, row);
    return Rect(tile.Left, tile.Top, std::min(tile.Right + 1, width_),
                std::min(tile.Bottom + 1, height_));
}

GskRenderNode* TSurfaceView::BuildNode(const TRect& rect) {
    // The surface's pixels are Cairo's RGB24 bytes: copied straight into an image of the node
    // at the widget's whole scale, which is the surface's own once the window has told it.
    const int scale = std::max(1, nodeScale_);
    // Held until the node has drawn it, on every path: copying the pixels may fail.
    const TCHandle<cairo_surface_t, cairo_surface_destroy> held(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width() * scale, rect.Height() * scale));
    cairo_surface_t* image = held.get();
    cairo_surface_flush(image);
    surface_.CopyRect(rect, cairo_image_surface_get_data(image),
                      cairo_image_surface_get_stride(image), scale);
    cairo_surface_mark_dirty(image);
    cairo_surface_set_device_scale(image, scale, scale);

    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(rect.Left), static_cast<float>(rect.Top),
                           static_cast<float>(rect.Width()), static_cast<float>(rect.Height()));
    GskRenderNode* node = gsk_cairo_node_new(&bounds);
    {
        const TCHandle<cairo_t, cairo_destroy> cr(gsk_cairo_node_get_draw_context(node));
        cairo_set_source_surface(cr.get(), image, rect.Left, rect.Top);
        // Scaled up, each pixel becomes a block: never smoothed, and nothing from beyond the
        // node's edge (which would be transparent) is mixed into its border pixels.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
        cairo_paint(cr.get());
    }  // the drawing is finished when its context goes
    return node;
}

int TSurfaceView::Measure(GtkOrientation orientation) const {
    return orientation == GTK_ORIENTATION_HORIZONTAL ? width_ : height_;
}

void TSurfaceView::Snapshot(GtkSnapshot* snapshot) {
    // The window went to a display of another scale: every node is made again for it.
    if (const int scale = gtk_widget_get_scale_factor(widget_.get()); scale != nodeScale_) {
        nodeScale_ = scale;
        for (Tile& tile : tiles_) tile.stale = true;
        for (Patch& patch : patches_) patch.stale = true;
    }
    // An unchanged tile or patch hands the renderer the very node it drew last time, which it
    // knows needs no redrawing.
    const auto append = [&](GskRenderNode*& node, bool& stale, const TRect& rect) {
        if (stale || node == nullptr) {
            DropNode(node);
            node = BuildNode(rect);
            stale = false;
        }
        gtk_snapshot_append_node(snapshot, node);
    };
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            Tile& tile = tiles_[static_cast<size_t>(row) * columns_ + column];
            append(tile.node, tile.stale, NodeRect(column, row));
        }
    }
    for (Patch& patch : patches_) append(patch.node, patch.stale, patch.shown);
}
