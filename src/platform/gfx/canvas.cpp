/*
 * Implements the canvas by passing its stored colours, font, pen position and copy mode to the
 * drawing functions at each call. Drawing methods obtain the device context first, then open a
 * ChangeScope, draw, and call Done. Because Handle() may throw, this order means that a canvas
 * without a context fires no notification at all.
 */
#include "platform/gfx/canvas.h"

#include "platform/base/exceptions.h"
#include "platform/gfx/dc_internal.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/text_layout.h"

namespace {

// Announces a drawing call: OnChanging before it, OnChange after it has succeeded.
class ChangeScope {
public:
    explicit ChangeScope(TCanvas& canvas) : canvas_(canvas) { canvas_.FireChanging(); }
    // Called explicitly rather than from a destructor, so a drawing call that throws leaves
    // OnChange unfired.
    void Done() { canvas_.FireChange(); }

private:
    TCanvas& canvas_;
};

}  // namespace

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() {
    if (handle_ == nullptr) CreateHandle();
    // Reached when CreateHandle bound nothing, as with the base class version, which does nothing.
    if (handle_ == nullptr) throw EInvalidOperation(messages::kNoCanvasHandle);
    return handle_;
}

// Only the pointer is replaced; the context bound before is not released here.
void TCanvas::SetHandle(HDC dc) { handle_ = dc; }

void TCanvas::FireChanging() {
    if (onChanging_) onChanging_(this);
}

void TCanvas::FireChange() {
    if (onChange_) onChange_(this);
}

void TCanvas::FillRect(const TRect& rect) {
    HDC dc = Handle();
    ChangeScope change(*this);
    ::FillRect(dc, rect, brushColor_);
    change.Done();
}

void TCanvas::FrameRect(const TRect& rect) {
    HDC dc = Handle();
    ChangeScope change(*this);
    ::FrameRect(dc, rect, brushColor_);
    change.Done();
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    HDC dc = Handle();
    ChangeScope change(*this);
    DrawLine(dc, penPos_.X, penPos_.Y, x, y, penColor_);
    // Moved before Done so that an OnChange handler already sees the new pen position.
    penPos_ = {x, y};
    change.Done();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty()) return;
    HDC dc = Handle();
    ChangeScope change(*this);
    // Raster operations that use the pattern take it from the canvas's brush.
    SetDCBrushColor(dc, brushColor_);
    graphic->Draw(*this, rect);
    change.Done();
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty()) return;
    // StretchDraw fires the notifications, so opening a ChangeScope here as well would announce
    // the drawing twice.
    StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    HDC dc = Handle();
    // Fetched before OnChanging fires, since the source canvas may also fail to provide a context.
    HDC sourceDc = source.Handle();
    ChangeScope change(*this);
    SetDCBrushColor(dc, brushColor_);
    StretchBlt(dc, dest.Left, dest.Top, dest.Width(), dest.Height(), sourceDc, sourceRect.Left,
               sourceRect.Top, sourceRect.Width(), sourceRect.Height(), copyMode_);
    change.Done();
}

TColor TCanvas::Pixel(int x, int y) { return GetPixel(Handle(), x, y); }

void TCanvas::SetPixel(int x, int y, TColor color) {
    HDC dc = Handle();
    ChangeScope change(*this);
    ::SetPixel(dc, x, y, color);
    change.Done();
}

TSize TCanvas::TextExtent(const std::string& text) {
    // Measuring needs only the font settings, so it works without a device context.
    return MeasureText(FontSpec{fontName_, fontHeight_, fontStyle_}, text);
}

void TCanvas::TextOut(int x, int y, const std::string& text) { DrawText(nullptr, x, y, text); }

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    DrawText(&rect, x, y, text);
}

void TCanvas::DrawText(const TRect* clip, int x, int y, const std::string& text) {
    HDC dc = Handle();
    ChangeScope change(*this);
    DrawTextOn(dc, x, y, FontSpec{fontName_, fontHeight_, fontStyle_}, text, fontColor_, clip);
    change.Done();
}
