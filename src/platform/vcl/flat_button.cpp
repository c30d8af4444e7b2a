#include "platform/vcl/flat_button.h"

#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/canvas.h"
#include "platform/vcl/application.h"
#include "platform/vcl/properties.h"

namespace {

// A 1-pixel border: the top and left edges in one colour, the bottom and right in another (the
// bottom-right edges own the two corners where the colours meet).
void DrawEdge(HDC dc, int width, int height, TColor topLeft, TColor bottomRight) {
    DrawLine(dc, 0, 0, width - 1, 0, topLeft);
    DrawLine(dc, 0, 0, 0, height - 1, topLeft);
    DrawLine(dc, 0, height - 1, width, height - 1, bottomRight);
    DrawLine(dc, width - 1, 0, width - 1, height - 1, bottomRight);
}

}  // namespace

TFlatButton::TFlatButton(TComponent* owner) : TGraphicControl(owner) {
    // No double clicks: the second click of a pair is a press of its own and clicks again.
    SetControlStyle(TControlStyle{TControlStyleFlag::csCaptureMouse, TControlStyleFlag::csOpaque,
                                  TControlStyleFlag::csReplicatable});
    SetBounds(0, 0, 23, 22);
}

const TPropertyTable& TFlatButton::Properties() const {
    static const TPropertyTable table(TGraphicControl::Properties(),
                                      {
                                          Publish("Caption", &TFlatButton::SetCaption),
                                          Publish("Flat", &TFlatButton::SetFlat),
                                          Publish("Style", &TFlatButton::SetStyle),
                                      });
    return table;
}

void TFlatButton::SetFlat(bool flat) {
    if (flat == flat_) return;
    flat_ = flat;
    Invalidate();
}

void TFlatButton::SetStyle(TButtonStyle style) {
    if (style == style_) return;
    style_ = style;
    Invalidate();
}

TFlatButton::TLook TFlatButton::Look() const {
    if (!Enabled()) return TLook::Rest;
    if (down_) return TLook::Pressed;
    if (held_ || mouseInControl_) return TLook::Hot;
    return TLook::Rest;
}

bool TFlatButton::Inside(int x, int y) const { return PtInRect(ClientRect(), TPoint{x, y}); }

void TFlatButton::SetHot(bool hot) {
    if (hot == mouseInControl_) return;
    mouseInControl_ = hot;
    Invalidate();
}

void TFlatButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (!Enabled()) return;
    SetHot(true);
    if (button != TMouseButton::mbLeft) return;  // other buttons only bring up the hot look
    held_ = true;
    down_ = Inside(x, y);
    Invalidate();
}

void TFlatButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!held_) return;
    const bool inside = Inside(x, y);
    if (inside == down_) return;
    down_ = inside;
    Invalidate();
}

void TFlatButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (button != TMouseButton::mbLeft || !held_) return;
    held_ = false;
    down_ = false;
    const bool inside = Inside(x, y);
    // Back to rest, and straight to hot again when the pointer is still over the button.
    mouseInControl_ = inside && Application->Active();
    Invalidate();
    if (inside) Click();
}

void TFlatButton::MouseEnter() {
    TGraphicControl::MouseEnter();
    if (Enabled() && Application->Active()) SetHot(true);
}

void TFlatButton::MouseLeave() {
    TGraphicControl::MouseLeave();
    SetHot(false);
}

void TFlatButton::CancelMode() {
    TGraphicControl::CancelMode();
    if (!held_) return;
    held_ = false;
    down_ = false;
    mouseInControl_ = false;
    Invalidate();
}

void TFlatButton::EnabledChanged() {
    if (!Enabled()) {
        held_ = false;
        down_ = false;
        mouseInControl_ = false;
    }
    TGraphicControl::EnabledChanged();
}

void TFlatButton::Paint() {
    const int width = Width();
    const int height = Height();
    if (width <= 0 || height <= 0) return;

    // The face and the border are drawn whole off-screen and copied in one step; the caption
    // goes straight onto the window after them, where the window keeps it as text, for a
    // display that draws text at its own resolution. Both are on the window before it shows
    // any of them (it shows the surface between paints, on this same thread).
    TBitmap buffer;
    buffer.SetSize(width, height);
    HDC dc = buffer.Canvas()->Handle();
    FillRect(dc, Rect(0, 0, width, height), ColorToRGB(clBtnFace));

    const TLook look = Look();
    const TColor highlight = ColorToRGB(clBtnHighlight);
    if (look == TLook::Pressed) {
        const TColor dark =
            ColorToRGB(style_ == TButtonStyle::bsWin31 ? clBtnShadow : clWindowFrame);
        DrawEdge(dc, width, height, dark, highlight);
    } else if (look == TLook::Hot || !flat_) {
        DrawEdge(dc, width, height, highlight, ColorToRGB(clBtnShadow));
    }
    TCanvas& canvas = *Canvas();
    BitBlt(canvas.Handle(), 0, 0, width, height, dc, 0, 0, SRCCOPY);

    const std::string& caption = Caption();
    if (caption.empty()) return;
    Font()->ApplyTo(canvas);
    const TRect textRect = Rect(2, 2, width - 2, height - 2);
    const TSize extent = canvas.TextExtent(caption);
    int x = textRect.Left + (textRect.Width() - extent.cx) / 2;
    int y = textRect.Top + (textRect.Height() - extent.cy) / 2;
    if (look == TLook::Pressed) {
        ++x;
        ++y;
    }
    if (Enabled()) {
        canvas.SetFontColor(ColorToRGB(Font()->Color()));
        canvas.TextRect(textRect, x, y, caption);
    } else {
        // Embossed: a highlight copy one pixel down and right under the shadow-coloured text.
        canvas.SetFontColor(highlight);
        canvas.TextRect(textRect, x + 1, y + 1, caption);
        canvas.SetFontColor(ColorToRGB(clBtnShadow));
        canvas.TextRect(textRect, x, y, caption);
    }
}
