#include "platform/vcl/form.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/vcl/application.h"
#include "platform/vcl/description.h"
#include "platform/vcl/properties.h"
#include "platform/vcl/ui_callback.h"

namespace {

// Surfaces never grow beyond this in either direction, whatever a description says: a control
// placed farther out is simply not shown.
constexpr int kMaxSurfaceExtent = 8192;

// value * multiplier / divisor, rounded half away from zero.
int MulDiv(int value, int multiplier, int divisor) {
    if (divisor == 0) return value;
    const int64_t product = static_cast<int64_t>(value) * multiplier;
    int64_t quotient = product / divisor;
    const int64_t remainder = product % divisor;
    if (2 * std::abs(remainder) >= std::abs(static_cast<int64_t>(divisor))) {
        quotient += (product < 0) != (divisor < 0) ? -1 : 1;
    }
    return static_cast<int>(quotient);
}

// Whether control is ancestor or the same as descendant.
bool Contains(const TControl* ancestor, const TControl* descendant) {
    for (const TControl* c = descendant; c != nullptr; c = c->Parent()) {
        if (c == ancestor) return true;
    }
    return false;
}

// control and every control on it, parents first.
template <typename Fn>
void ForEachInTree(TControl* control, const Fn& visit) {
    visit(*control);
    if (auto* parent = dynamic_cast<TWinControl*>(control)) {
        for (int i = 0; i < parent->ControlCount(); ++i) ForEachInTree(parent->Controls(i), visit);
    }
}

}  // namespace

// What the scaling step starts from: the form's own values and every control's bounds and own
// font height as read from the description.
struct TCustomForm::StoredLayout {
    struct Control {
        TControl* control;
        TRect bounds;
        bool ownFont;  // ParentFont off: the step scales its font too
        int fontHeight;
    };
    int pixelsPerInch = kDefaultPixelsPerInch;
    int textHeight = 0;
    int fontHeight = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    std::vector<Control> controls;  // parents before the controls on them
};

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner),
      surface_(std::make_unique<WindowSurface>()),
      canvas_(std::make_unique<TCanvas>()),
      paintTask_([this] { GuardUICallback(this, [this] { Update(); }); }),
      pixelsPerInch_(ScreenPixelsPerInch()) {
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
}

TCustomForm::~TCustomForm() {
    Destroying();
    FireDestroy();
    DestroyComponents();
    {
        std::lock_guard lock(invalidMutex_);
        paintTask_.Cancel();
    }
    DestroyWnd();
    if (Application->MainForm() == this) Application->mainForm_ = nullptr;
}

const TPropertyTable& TCustomForm::Properties() const {
    static const TPropertyTable table(
        TWinControl::Properties(), {
                                       Publish("AutoScroll", &TCustomForm::SetAutoScroll),
                                       Publish("Caption", &TCustomForm::SetCaption),
                                       Publish("ClientHeight", &TCustomForm::SetClientHeight),
                                       Publish("ClientWidth", &TCustomForm::SetClientWidth),
                                       Publish("OldCreateOrder", &TCustomForm::SetOldCreateOrder),
                                       Publish("PixelsPerInch", &TCustomForm::SetPixelsPerInch),
                                       Publish("TextHeight", &TCustomForm::SetTextHeight),
                                       Publish("OnCreate", &TCustomForm::SetOnCreate),
                                       Publish("OnDestroy", &TCustomForm::SetOnDestroy),
                                       Publish("OnPaint", &TCustomForm::SetOnPaint),
                                   });
    return table;
}

void TCustomForm::InitFromDescription() {
    const std::string className = ClassName();
    if (!SameName(className, "TForm") && !SameName(className, "TCustomForm")) {
        ReadComponentResource(*this, className, className);
    }
    if (oldCreateOrder_) FireCreate();
}

void TCustomForm::AfterConstruction() {
    if (!oldCreateOrder_) FireCreate();
}

TFrameExtents TCustomForm::FrameExtents() const {
    return backend_ != nullptr ? backend_->FrameExtents() : kLayoutFrame;
}

int TCustomForm::ClientWidth() const { return clientWidth_.load(std::memory_order_relaxed); }

int TCustomForm::ClientHeight() const { return clientHeight_.load(std::memory_order_relaxed); }

void TCustomForm::UpdateClientSize() {
    const TFrameExtents frame = FrameExtents();
    clientWidth_.store(std::max(0, Width() - frame.left - frame.right), std::memory_order_relaxed);
    clientHeight_.store(std::max(0, Height() - frame.top - frame.bottom),
                        std::memory_order_relaxed);
}

void TCustomForm::SetClientWidth(int width) {
    const TFrameExtents frame = FrameExtents();
    SetBounds(Left(), Top(), width + frame.left + frame.right, Height());
}

void TCustomForm::SetClientHeight(int height) {
    const TFrameExtents frame = FrameExtents();
    SetBounds(Left(), Top(), Width(), height + frame.top + frame.bottom);
}

void TCustomForm::SetPixelsPerInch(int value) {
    if (value > 0) pixelsPerInch_ = value;
}

// The line height the stored layout was measured in: the character height plus the classic
// internal leading of a fifth of it (11 pixels give 13, 13 give 16), or the cell height itself
// for a positive Height. Our text is drawn by whatever face fontconfig substitutes for the
// stored one; scaling every control by that face's own line height (14 for the 11-pixel
// substitute here) would move the whole layout for nothing but the substitution, while a
// change of the stored font or of the resolution still scales it as it should.
int TCustomForm::GetTextHeight() const {
    const int height = Font()->Height();
    if (height > 0) return height;
    return static_cast<int>(std::lround(-height * 1.2));
}

void TCustomForm::SetAutoScroll(bool value) {
    if (value == autoScroll_) return;
    autoScroll_ = value;
    RecalcSurfaceSize();
}

TSize TCustomForm::ControlExtent() const {
    TSize extent;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* control = Controls(i);
        if (!control->Visible()) continue;
        extent.cx = std::max(extent.cx, control->Left() + control->Width());
        extent.cy = std::max(extent.cy, control->Top() + control->Height());
    }
    return extent;
}

void TCustomForm::RecalcSurfaceSize() {
    if (IsDestroying()) return;
    const TSize extent = autoScroll_ ? ControlExtent() : TSize{};
    const int width = std::min(std::max(ClientWidth(), extent.cx), kMaxSurfaceExtent);
    const int height = std::min(std::max(ClientHeight(), extent.cy), kMaxSurfaceExtent);
    if (width == surface_->Width() && height == surface_->Height()) return;
    surface_->Resize(width, height);
    InvalidateRect(Rect(0, 0, width, height));
    if (backend_ != nullptr) backend_->SurfaceResized(width, height);
}

void TCustomForm::InvalidateRect(const TRect& rect) {
    if (rect.IsEmpty()) return;
    std::lock_guard lock(invalidMutex_);
    // Checked under the lock: the destructor marks the form before it takes the lock to cancel
    // the pending paint, so no paint can be scheduled after that.
    if (IsDestroying()) return;
    invalidArea_ = UnionRect(invalidArea_, rect);
    paintTask_.Schedule();
}

TRect TCustomForm::InvalidArea() const {
    std::lock_guard lock(invalidMutex_);
    return invalidArea_;
}

void TCustomForm::Update() {
    if (!HandleAllocated()) return;
    TRect area;
    {
        std::lock_guard lock(invalidMutex_);
        IntersectRect(area, invalidArea_, Rect(0, 0, surface_->Width(), surface_->Height()));
        invalidArea_ = TRect{};
    }
    if (area.IsEmpty()) return;
    WindowDC dc(surface_.get());
    if (dc.Get() == nullptr) return;
    IntersectClipRect(dc, area.Left, area.Top, area.Right, area.Bottom);
    PaintHandler(dc);
}

void TCustomForm::Invalidate() {
    InvalidateRect(Rect(0, 0, surface_->Width(), surface_->Height()));
}

void TCustomForm::Repaint() {
    Invalidate();
    Update();
}

void TCustomForm::PaintWindow(HDC dc) {
    if (!onPaint_) return;
    TCanvasLock lock(*canvas_);
    struct Binding {
        TCanvas& canvas;
        Binding(TCanvas& c, HDC handle) : canvas(c) { canvas.SetHandle(handle); }
        ~Binding() { canvas.SetHandle(nullptr); }
    } binding(*canvas_, dc);
    Font()->ApplyTo(*canvas_);
    FirePaint();
}

void TCustomForm::WndProc(TMessage& message) {
    if (message.Msg == WM_QUERYNEWPALETTE) {
        message.Result = PaletteChanged(true) ? 1 : 0;
        return;
    }
    TWinControl::WndProc(message);
}

void TCustomForm::SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    Application->SetActive(active);
    if (!active) {
        // A window that loses the activation may never hear the release of a held button.
        if (TControl* captured = std::exchange(captureControl_, nullptr)) captured->CancelMode();
        return;
    }
    if (activeControl_ == nullptr) {
        std::vector<TWinControl*> list;
        GetTabOrderList(list);
        for (TWinControl* control : list) {
            if (control->TabStop() && control->CanFocus()) {
                SetActiveControl(control);
                return;
            }
        }
        if (backend_ != nullptr) backend_->FocusForm();
    } else {
        SetActiveControl(activeControl_);
    }
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (control != nullptr &&
        (control == this || GetParentForm(control) != this || !control->CanFocus())) {
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    }
    activeControl_ = control;
    if (control != nullptr && control->NativeControl() != nullptr) {
        control->NativeControl()->SetFocus();
    } else if (backend_ != nullptr) {
        backend_->FocusForm();
    }
}

void TCustomForm::SelectNext(TWinControl* current, bool forward) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    std::erase_if(list, [](TWinControl* c) { return !c->TabStop() || !c->CanFocus(); });
    if (list.empty()) return;
    const auto position = std::find(list.begin(), list.end(), current);
    size_t next = 0;
    if (position != list.end()) {
        const size_t index = static_cast<size_t>(position - list.begin());
        next = forward ? (index + 1) % list.size() : (index + list.size() - 1) % list.size();
    } else if (!forward) {
        next = list.size() - 1;
    }
    SetActiveControl(list[next]);
}

void TCustomForm::ControlRemoved(TControl* control) {
    if (control == nullptr || control == this) return;
    if (controlObserver_ != nullptr) {
        ForEachInTree(control, [this](TControl& c) { controlObserver_->ControlRemoved(c); });
    }
    if (storedLayout_ != nullptr) {
        std::erase_if(storedLayout_->controls, [control](const StoredLayout::Control& entry) {
            return Contains(control, entry.control);
        });
    }
    if (Contains(control, activeControl_)) activeControl_ = nullptr;
    if (Contains(control, captureControl_)) captureControl_ = nullptr;
    if (Contains(control, mouseControl_)) mouseControl_ = nullptr;
}

void TCustomForm::ControlChanged(TControl* control) {
    if (control == nullptr || control == this || controlObserver_ == nullptr) return;
    ForEachInTree(control, [this](TControl& c) { controlObserver_->ControlChanged(c); });
}

void TCustomForm::ControlLostPointer(TControl* control) {
    if (control == nullptr || control == this) return;
    if (Contains(control, captureControl_)) captureControl_ = nullptr;
    if (Contains(control, mouseControl_)) {
        TControl* old = std::exchange(mouseControl_, nullptr);
        old->MouseLeave();
    }
}

void TCustomForm::ClientResized(int clientWidth, int clientHeight) {
    const TFrameExtents frame = FrameExtents();
    resizedByBackend_ = true;
    try {
        SetBounds(Left(), Top(), clientWidth + frame.left + frame.right,
                  clientHeight + frame.top + frame.bottom);
    } catch (...) {
        resizedByBackend_ = false;
        throw;
    }
    resizedByBackend_ = false;
}

void TCustomForm::Close() {
    if (Application->MainForm() == this) {
        Application->Terminate();
    } else {
        Hide();
    }
}

void TCustomForm::FireCreate() {
    GuardUICallback(this, [this] {
        if (onCreate_) onCreate_(this);
    });
}

void TCustomForm::FireDestroy() {
    GuardUICallback(this, [this] {
        if (onDestroy_) onDestroy_(this);
    });
}

void TCustomForm::FirePaint() {
    if (onPaint_) onPaint_(this);
}

void TCustomForm::Loaded() {
    TWinControl::Loaded();
    storedLayout_ = std::make_unique<StoredLayout>();
    StoredLayout& stored = *storedLayout_;
    stored.pixelsPerInch = pixelsPerInch_;
    stored.textHeight = textHeight_;
    stored.fontHeight = Font()->Height();
    stored.clientWidth = ClientWidth();
    stored.clientHeight = ClientHeight();
    for (int i = 0; i < ControlCount(); ++i) {
        ForEachInTree(Controls(i), [&stored](TControl& control) {
            stored.controls.push_back({&control, control.BoundsRect(), !control.ParentFont(),
                                       control.Font()->Height()});
        });
    }
    ScaleForTextHeight();
    RecalcSurfaceSize();
}

void TCustomForm::DesktopSettingsChanged() {
    if (storedLayout_ == nullptr || ScreenPixelsPerInch() == pixelsPerInch_) return;
    ScaleForTextHeight();
    RecalcSurfaceSize();
    Invalidate();
}

void TCustomForm::ScaleForTextHeight() {
    const StoredLayout& stored = *storedLayout_;
    const int screen = ScreenPixelsPerInch();
    Font()->SetHeightAt(MulDiv(stored.fontHeight, screen, stored.pixelsPerInch), screen);
    pixelsPerInch_ = screen;
    // The controls scale by the line height against the stored one, and stay as stored without
    // one. Each value is set once, straight to its scaled value, so the window never shows a
    // layout half-way between two resolutions.
    const int measured = stored.textHeight > 0 ? GetTextHeight() : 0;
    const int multiplier = measured > 0 ? measured : 1;
    const int divisor = measured > 0 ? stored.textHeight : 1;
    for (const StoredLayout::Control& entry : stored.controls) {
        // Edges are scaled, so that controls which touched still touch.
        const TRect& from = entry.bounds;
        const int left = MulDiv(from.Left, multiplier, divisor);
        const int top = MulDiv(from.Top, multiplier, divisor);
        const int right = MulDiv(from.Right, multiplier, divisor);
        const int bottom = MulDiv(from.Bottom, multiplier, divisor);
        // Set only where it moves: a control that sizes itself (to its picture, say) does so
        // again on every setting of its bounds.
        if (!(entry.control->BoundsRect() == Rect(left, top, right, bottom)))
            entry.control->SetBounds(left, top, right - left, bottom - top);
        if (entry.ownFont) {
            entry.control->Font()->SetHeightAt(MulDiv(entry.fontHeight, multiplier, divisor),
                                               screen);
        }
    }
    // The controls alone would grow past a window left at its stored size, and the user would
    // meet the layout behind scroll bars: the client area grows with them.
    SetClientWidth(MulDiv(stored.clientWidth, multiplier, divisor));
    SetClientHeight(MulDiv(stored.clientHeight, multiplier, divisor));
    textHeight_ = measured > 0 ? measured : stored.textHeight;
}

void TCustomForm::CreateWnd() {
    if (TBackend* platform = Backend()) {
        backend_ = platform->CreateWindow(*this);
        if (backend_ != nullptr) {
            backend_->SetCaption(Caption());
            backend_->SetBounds(BoundsRect());
            // Painters on any thread reach the window only through the request, which stays
            // safe to call after the window has gone.
            surface_->SetOnPresentNeeded(backend_->PresentRequest());
        }
    }
    // The real frame may differ from the assumed one, and so may the client size.
    UpdateClientSize();
    ClientSizeChanged();
    const TSize before{surface_->Width(), surface_->Height()};
    RecalcSurfaceSize();  // tells the backend when the size changes
    if (backend_ != nullptr && before == TSize{surface_->Width(), surface_->Height()}) {
        backend_->SurfaceResized(before.cx, before.cy);
    }
    // Published last: painters on other threads see the window only once it is complete.
    TWinControl::CreateWnd();
    Invalidate();
}

void TCustomForm::DestroyWnd() {
    // A painter that took the request just before keeps its own copy while the window goes.
    surface_->SetOnPresentNeeded(nullptr);
    TWinControl::DestroyWnd();
    backend_.reset();
}

void TCustomForm::ColorChanged() {
    TWinControl::ColorChanged();
    Invalidate();
}

void TCustomForm::TextChanged() {
    if (backend_ != nullptr) backend_->SetCaption(Caption());
}

void TCustomForm::VisibleChanged() {
    if (Visible()) {
        HandleNeeded();
        CreateChildHandles();
        if (backend_ != nullptr) backend_->Show();
    } else if (backend_ != nullptr) {
        backend_->Hide();
    }
}

void TCustomForm::BoundsChanged() {
    UpdateClientSize();
    if (backend_ != nullptr && !resizedByBackend_) backend_->SetBounds(BoundsRect());
    TWinControl::BoundsChanged();
    RecalcSurfaceSize();
}
