#include "platform/gtk/pane_scroll_bars.h"

#include "platform/gfx/color.h"

// Named after the file: the unity build puts it beside other files' helpers.
namespace pane_scroll_bars {

std::string CssRgb(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return "rgb(" + std::to_string(RedOf(rgb)) + "," + std::to_string(GreenOf(rgb)) + "," +
           std::to_string(BlueOf(rgb)) + ")";
}

}  // namespace pane_scroll_bars

std::string ScrollBarRules(const std::string& scroller) {
    using pane_scroll_bars::CssRgb;
    const std::string face = CssRgb(clBtnFace);
    const std::string shadow = CssRgb(clBtnShadow);
    const std::string frame = CssRgb(clWindowFrame);
    const std::string bar = scroller + " scrollbar";
    return bar + " { background-color: " + face + "; border-color: " + shadow + "; }\n" + bar +
           " trough { background-color: " + face + "; border-color: " + face + "; }\n" + bar +
           " slider { background-color: " + shadow + "; border-color: transparent; }\n" + bar +
           " slider:hover, " + bar + " slider:active { background-color: " + frame + "; }\n";
}
