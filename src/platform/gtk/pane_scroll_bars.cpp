#include "platform/gtk/pane_scroll_bars.h"

#include <string>

#include "platform/gfx/color.h"
#include "platform/gtk/gobject_holders.h"

// Named after the file: the unity build puts it beside other files' helpers.
namespace pane_scroll_bars {

std::string CssRgb(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return "rgb(" + std::to_string(RedOf(rgb)) + "," + std::to_string(GreenOf(rgb)) + "," +
           std::to_string(BlueOf(rgb)) + ")";
}

std::string ScrollBarCss() {
    const std::string face = CssRgb(clBtnFace);
    const std::string shadow = CssRgb(clBtnShadow);
    const std::string frame = CssRgb(clWindowFrame);
    return "scrollbar { background-color: " + face + "; border-color: " + shadow + "; }\n" +
           "scrollbar trough { background-color: " + face + "; border-color: " + face + "; }\n" +
           "scrollbar slider { background-color: " + shadow + "; border-color: transparent; }\n" +
           "scrollbar slider:hover, scrollbar slider:active { background-color: " + frame +
           "; }\n";
}

// A provider added to a widget's style applies to that widget alone, not to the ones inside
// it: each part of the bar (its range, trough and slider) gets it. The widgets keep it.
void AddToTree(GtkWidget* widget, GtkCssProvider* provider) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child))
        AddToTree(child, provider);
}

}  // namespace pane_scroll_bars

void PaintScrollBarsFromColourTable(GtkScrolledWindow* scroller) {
    using namespace pane_scroll_bars;
    const TGObjectPtr<GtkCssProvider> provider =
        TGObjectPtr<GtkCssProvider>::Adopt(gtk_css_provider_new());
    const std::string css = ScrollBarCss();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()));
    G_GNUC_END_IGNORE_DEPRECATIONS
    for (GtkWidget* bar : {gtk_scrolled_window_get_vscrollbar(scroller),
                           gtk_scrolled_window_get_hscrollbar(scroller)}) {
        if (bar != nullptr) AddToTree(bar, provider.get());
    }
}
