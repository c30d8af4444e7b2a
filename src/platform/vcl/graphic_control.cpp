#include "platform/vcl/graphic_control.h"

#include "platform/gfx/canvas.h"

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() {
    Destroying();
    DestroyComponents();
    SetParent(nullptr);
}

void TGraphicControl::WMPaint(TPaintMessage& message) {
    if (message.DC == nullptr) return;
    TCanvasLock lock(*canvas_);
    // The canvas draws on the message's context only for this paint, whatever happens in it.
    struct Binding {
        TCanvas& canvas;
        Binding(TCanvas& c, HDC dc) : canvas(c) { canvas.SetHandle(dc); }
        ~Binding() { canvas.SetHandle(nullptr); }
    } binding(*canvas_, message.DC);
    Paint();
}
