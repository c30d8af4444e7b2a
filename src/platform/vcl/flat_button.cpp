#include "platform/vcl/flat_button.h"

#include "platform/gfx/device_context.h"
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

    // The whole look is drawn off-screen and copied to the window in one step, so the button
    // never shows an intermediate state. The buffer is made for the window's context and so
    // has its scale: the caption is rasterised at the device's resolution and copied as it is.
    TCanvas& canvas = *Canvas();
    const HDC target = canvas.Handle();
    ScopedMemoryDC buffer(target);
    ScopedSelectObject selection(buffer, CreateCompatibleBitmap(target, width, height));
    FillRect(buffer, Rect(0, 0, width, height), ColorToRGB(clBtnFace));

    const TLook look = Look();
    const TColor highlight = ColorToRGB(clBtnHighlight);
    if (look == TLook::Pressed) {
        const TColor dark =
            ColorToRGB(style_ == TButtonStyle::bsWin31 ? clBtnShadow : clWindowFrame);
        DrawEdge(buffer, width, height, dark, highlight);
    } else if (look == TLook::Hot || !flat_) {
        DrawEdge(buffer, width, height, highlight, ColorToRGB(clBtnShadow));
    }

    if (const std::string& caption = Caption(); !caption.empty()) {
        TCanvas face;
        face.SetHandle(buffer);
        Font()->ApplyTo(face);
        const TRect textRect = Rect(2, 2, width - 2, height - 2);
        const TSize extent = face.TextExtent(caption);
        int x = textRect.Left + (textRect.Width() - extent.cx) / 2;
        int y = textRect.Top + (textRect.Height() - extent.cy) / 2;
        if (look == TLook::Pressed) {
            ++x;
            ++y;
        }
        if (Enabled()) {
            face.SetFontColor(ColorToRGB(Font()->Color()));
            face.TextRect(textRect, x, y, caption);
        } else {
            // Embossed: a highlight copy one pixel down and right under the shadow-coloured text.
            face.SetFontColor(highlight);
            face.TextRect(textRect, x + 1, y + 1, caption);
            face.SetFontColor(ColorToRGB(clBtnShadow));
            face.TextRect(textRect, x, y, caption);
        }
    }
    BitBlt(target, 0, 0, width, height, buffer, 0, 0, SRCCOPY);
}
