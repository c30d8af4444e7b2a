#include "platform/gtk/text_view_style.h"

#include <algorithm>
#include <sstream>

#include "platform/gtk/pane_scroll_bars.h"
#include "platform/gtk/top_line_anchor.h"
#include "platform/vcl/font.h"

namespace {

// Marks the view while its selection is not to be shown.
constexpr const char* kHiddenSelectionClass = "hidden-selection";

std::string CssRgb(TColor color) {
    const TColor rgb = ColorToRGB(color);
    std::ostringstream out;
    out << "rgb(" << int(RedOf(rgb)) << ',' << int(GreenOf(rgb)) << ',' << int(BlueOf(rgb)) << ')';
    return out.str();
}

// A face name as a CSS string: quotes and backslashes escaped, control characters dropped.
std::string CssString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) continue;
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

TTextViewStyle::TTextViewStyle(GtkWidget* view, GtkWidget* frame)
    : view_(view), viewStyle_(view), frameStyle_(frame) {
    Apply();
}

void TTextViewStyle::SetCharFormat(const TCharFormat& format) {
    const uint32_t mask = format.Mask;
    if (mask & CFM_BOLD) {
        bold_ = (format.Effects & CFE_BOLD) != 0;
        weight_ = bold_ ? 700 : 400;
    }
    if (mask & CFM_WEIGHT) {
        weight_ = format.Weight == 0 ? 400 : std::clamp<int>(format.Weight, 1, 1000);
        bold_ = weight_ >= 600;
    }
    if (mask & CFM_ITALIC) italic_ = (format.Effects & CFE_ITALIC) != 0;
    if (mask & CFM_UNDERLINE) underline_ = (format.Effects & CFE_UNDERLINE) != 0;
    if (mask & CFM_STRIKEOUT) strikeout_ = (format.Effects & CFE_STRIKEOUT) != 0;
    if (mask & CFM_SIZE) heightTwips_ = std::clamp<int32_t>(format.Height, 20, 1638 * 20);
    if (mask & CFM_COLOR) {
        autoColor_ = (format.Effects & CFE_AUTOCOLOR) != 0;
        textColor_ = format.TextColor;
    }
    if (mask & CFM_FACE) face_ = format.FaceName.substr(0, 31);
    if (mask & CFM_CHARSET) charSet_ = format.CharSet;
    Apply();
}

TColor TTextViewStyle::SetBackground(TColor rgb) {
    const TColor previous = ColorToRGB(background_);
    background_ = rgb & 0xFFFFFF;
    Apply();
    return previous;
}

void TTextViewStyle::ShowSelection(bool shown) {
    if (shown)
        gtk_widget_remove_css_class(view_, kHiddenSelectionClass);
    else
        gtk_widget_add_css_class(view_, kHiddenSelectionClass);
}

void TTextViewStyle::Apply() {
    // Points become pixels at the screen's resolution, as the pane's font became points.
    const int pixels = std::max(1, (heightTwips_ * ScreenPixelsPerInch() + 720) / 1440);
    std::string decoration;
    if (underline_) decoration += " underline";
    if (strikeout_) decoration += " line-through";
    if (decoration.empty()) decoration = " none";

    // Every colour the pane shows comes from the system-colour table, as its background does:
    // a theme's text colour (white in a dark theme) on the stored white would be unreadable.
    // The view draws its text and caret in the view's own colour, not its text node's.
    const std::string& view = viewStyle_.Selector();
    const std::string text = CssRgb(autoColor_ ? clWindowText : textColor_);
    std::ostringstream css;
    css << view << " { font-family: " << CssString(face_) << "; font-size: " << pixels
        << "px; font-weight: " << weight_ << "; font-style: " << (italic_ ? "italic" : "normal")
        << "; text-decoration-line:" << decoration << "; color: " << text
        << "; caret-color: " << text << "; -gtk-secondary-caret-color: " << text << "; }\n"
        << view << " text { color: " << text << "; background-color: " << CssRgb(background_)
        << "; }\n"
        << view << " text selection { color: " << CssRgb(clHighlightText)
        << "; background-color: " << CssRgb(clHighlight)
        << "; }\n"
        // A clear selection colour leaves the text as it is drawn unselected.
        << view << "." << kHiddenSelectionClass
        << " text selection { color: transparent; background-color: transparent; }\n";
    KeepTopLineInView(GTK_TEXT_VIEW(view_), [&] { viewStyle_.Load(css.str()); });

    frameStyle_.Load(frameStyle_.Selector() + " { border: 1px solid " + CssRgb(clWindowFrame) +
                     "; border-radius: 0; background-color: " + CssRgb(background_) + "; }\n" +
                     ScrollBarRules(frameStyle_.Selector()));
}
