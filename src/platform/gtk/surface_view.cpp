#include "platform/gtk/surface_view.h"

#include <cairo.h>

#include <algorithm>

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
    if (TSurfaceView* view = AsSurfaceWidget(widget)->view) view->Snapshot(snapshot);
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
    DropTiles();
}

void TSurfaceView::DropTiles() {
    for (Tile& tile : tiles_) {
        if (tile.node != nullptr) gsk_render_node_unref(tile.node);
        tile.node = nullptr;
    }
}

void TSurfaceView::SurfaceResized(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    // A relayout of the window reports the size again; rebuilding then would redraw it all.
    if (width == width_ && height == height_ && !tiles_.empty()) return;
    width_ = width;
    height_ = height;
    columns_ = (width_ + kTileSize - 1) / kTileSize;
    rows_ = (height_ + kTileSize - 1) / kTileSize;
    DropTiles();
    tiles_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), Tile{});
    gtk_widget_queue_resize(widget_.get());
    gtk_widget_queue_draw(widget_.get());
}

void TSurfaceView::Present(const TRect& rect) {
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
    gtk_widget_queue_draw(widget_.get());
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
    // The surface's pixels are Cairo's RGB24 bytes: copied straight into an image of the tile.
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width(), rect.Height());
    cairo_surface_flush(image);
    surface_.CopyRect(rect, cairo_image_surface_get_data(image),
                      cairo_image_surface_get_stride(image));
    cairo_surface_mark_dirty(image);

    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(static_cast<float>(rect.Left), static_cast<float>(rect.Top),
                           static_cast<float>(rect.Width()), static_cast<float>(rect.Height()));
    GskRenderNode* node = gsk_cairo_node_new(&bounds);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(cr, image, rect.Left, rect.Top);
    // Scaled up, each pixel becomes a block: never smoothed, and nothing from beyond the
    // tile's edge (which would be transparent) is mixed into its border pixels.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return node;
}

int TSurfaceView::Measure(GtkOrientation orientation) const {
    return orientation == GTK_ORIENTATION_HORIZONTAL ? width_ : height_;
}

void TSurfaceView::Snapshot(GtkSnapshot* snapshot) {
    for (int row = 0; row < rows_; ++row) {
        for (int column = 0; column < columns_; ++column) {
            Tile& tile = tiles_[static_cast<size_t>(row) * columns_ + column];
            const TRect rect = NodeRect(column, row);
            if (tile.stale || tile.node == nullptr) {
                if (tile.node != nullptr) gsk_render_node_unref(tile.node);
                tile.node = BuildNode(rect);
                tile.stale = false;
            }
            // An unchanged tile hands the renderer the very node it drew last time, which it
            // knows needs no redrawing.
            gtk_snapshot_append_node(snapshot, tile.node);
        }
    }
}
