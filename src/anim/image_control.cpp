#include "anim/image_control.h"

#include "platform/gfx/blit.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/form.h"
#include "platform/vcl/ui_thread.h"
#include "platform/vcl/win_control.h"

namespace {

// Sets a flag for a scope and puts the old value back on every path.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& target, T value) : target_(target), saved_(target) { target_ = value; }
    ~ScopedValue() { target_ = saved_; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& target_;
    T saved_;
};

// Marks the calling thread as the one drawing the image, restoring the previous owner after,
// so nested renders keep the outer value.
class ScopedPaintingThread {
public:
    explicit ScopedPaintingThread(std::atomic<std::thread::id>& owner)
        : owner_(owner), saved_(owner.load(std::memory_order_relaxed)) {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~ScopedPaintingThread() { owner_.store(saved_, std::memory_order_relaxed); }
    ScopedPaintingThread(const ScopedPaintingThread&) = delete;
    ScopedPaintingThread& operator=(const ScopedPaintingThread&) = delete;

private:
    std::atomic<std::thread::id>& owner_;
    std::thread::id saved_;
};

}  // namespace

TImageControl::TImageControl(TComponent* owner) : TGraphicControl(owner) {
    SetControlStyle(ControlStyle() + TControlStyle{TControlStyleFlag::csCaptureMouse,
                                                   TControlStyleFlag::csClickEvents,
                                                   TControlStyleFlag::csOpaque,
                                                   TControlStyleFlag::csDoubleClicks,
                                                   TControlStyleFlag::csReplicatable});
    SetHeight(105);
    SetWidth(105);
    SetParentColor(true);
}

TImageControl::~TImageControl() = default;

void TImageControl::WMPaint(TPaintMessage& message) {
    // The canvas lock comes first so that the pass flag is only ever read by the painter that
    // set it, or after it is done.
    TCanvasLock canvasLock(*Canvas());
    if (bufferedPass_) {
        TGraphicControl::WMPaint(message);
        return;
    }
    if (message.DC == nullptr) return;

    const HDC target = message.DC;
    const int width = ClientWidth();
    const int height = ClientHeight();
    HBITMAP buffer;
    {
        WindowDC screen(nullptr);
        buffer = CreateCompatibleBitmap(screen, width, height);
    }
    ScopedMemoryDC memoryDC;
    ScopedSelectObject selection(memoryDC, buffer);
    {
        ScopedValue<bool> innerPass(bufferedPass_, true);
        ScopedValue<HDC> bufferTarget(message.DC, memoryDC.Get());
        WMPaint(message);
    }
    message.DC = nullptr;
    BitBlt(target, 0, 0, width, height, memoryDC, 0, 0, SRCCOPY);
}

void TImageControl::RenderClientArea() {
    TCanvas& canvas = *Canvas();
    canvas.SetBrushColor(Color());
    canvas.FillRect(Rect(0, 0, ClientWidth(), ClientHeight()));
    ScopedPaintingThread painting(paintingThread_);
    DrawImageContent();
}

void TImageControl::DrawDesignFrame() {
    // A dashed frame marks the control's extent for a form designer. This program never runs
    // at design time (Designing() is always false), so there is never anything to draw.
}

void TImageControl::PaintNow() {
    if (IsUIThread()) {
        Repaint();
        return;
    }
    PaintFromOtherThread();
}

void TImageControl::PaintFromOtherThread() {
    TWinControl* parent = Parent();
    if (parent == nullptr) return;
    TControlWindowDC dc(parent);
    if (dc.Get() == nullptr) return;
    const int left = Left();
    const int top = Top();
    IntersectClipRect(dc, left, top, left + Width(), top + Height());
    OffsetViewportOrgEx(dc, left, top);
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.Get()));
}

bool TImageControl::NotifyPaletteChange() {
    TGraphic* graphic = displayedGraphic_;
    if (!Visible() || Loading() || graphic == nullptr || !graphic->PaletteModified()) return false;
    if (GetPalette() == nullptr) {
        graphic->SetPaletteModified(false);
        return false;
    }
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr || !form->Active() || !form->HandleAllocated()) return false;
    // Inside a paint the form must realise the palette before the paint goes on; otherwise
    // it can do so when it gets round to it.
    if (PaintingImage())
        form->Perform(WM_QUERYNEWPALETTE, 0, 0);
    else
        form->PostMessage(WM_QUERYNEWPALETTE, 0, 0);
    graphic->SetPaletteModified(false);
    return true;
}

void TImageControl::GraphicChanged() {
    if (IsDestroying()) return;
    AdjustSize();
    if (displayedGraphic_ != nullptr && NotifyPaletteChange() && PaintingImage()) Update();
    if (!PaintingImage()) Invalidate();
}
