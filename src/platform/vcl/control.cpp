#include "platform/vcl/control.h"

#include <algorithm>

#include "platform/base/exceptions.h"
#include "platform/vcl/form.h"
#include "platform/vcl/properties.h"
#include "platform/vcl/ui_thread.h"
#include "platform/vcl/win_control.h"

namespace {

// The form may mirror its controls outside its surface (TControlObserver): it hears of every
// change of what such a mirror shows.
void TellForm(TControl* control) {
    if (TCustomForm* form = GetParentForm(control)) form->ControlChanged(control);
}

}  // namespace

TControl::TControl(TComponent* owner)
    : TComponent(owner),
      font_(std::make_unique<TFont>()),
      alive_(std::make_shared<TControl*>(this)) {
    font_->SetOnChange([this](TObject*) { FontChangedHandler(); });
}

TControl::~TControl() {
    Destroying();
    DestroyComponents();
    SetParent(nullptr);
    font_->SetOnChange(nullptr);
}

const TPropertyTable& TControl::Properties() const {
    static const TPropertyTable table(TComponent::Properties(),
                                      {
                                          Publish("Left", &TControl::SetLeft),
                                          Publish("Top", &TControl::SetTop),
                                          Publish("Width", &TControl::SetWidth),
                                          Publish("Height", &TControl::SetHeight),
                                          Publish("Align", &TControl::SetAlign),
                                          Publish("Anchors", &TControl::SetAnchors),
                                          Publish("AutoSize", &TControl::SetAutoSize),
                                          Publish("Color", &TControl::SetColor),
                                          Publish("Enabled", &TControl::SetEnabled),
                                          PublishObject("Font", &TControl::Font),
                                          Publish("ParentColor", &TControl::SetParentColor),
                                          Publish("ParentFont", &TControl::SetParentFont),
                                          Publish("Visible", &TControl::SetVisible),
                                          Publish("OnClick", &TControl::SetOnClick),
                                          Publish("OnDblClick", &TControl::SetOnDblClick),
                                          Publish("OnMouseEnter", &TControl::SetOnMouseEnter),
                                          Publish("OnMouseLeave", &TControl::SetOnMouseLeave),
                                      });
    return table;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (autoSize_ && align_ != TAlign::alClient) {
        int w = width;
        int h = height;
        if (CanAutoSize(w, h)) {
            if (align_ == TAlign::alNone || align_ == TAlign::alLeft || align_ == TAlign::alRight) {
                width = w;
            }
            if (align_ == TAlign::alNone || align_ == TAlign::alTop || align_ == TAlign::alBottom) {
                height = h;
            }
        }
    }
    // Kept within a range where every edge sum still fits an int, whatever a description says.
    left = std::clamp(left, -kMaxControlCoordinate, kMaxControlCoordinate);
    top = std::clamp(top, -kMaxControlCoordinate, kMaxControlCoordinate);
    width = std::clamp(width, 0, kMaxControlCoordinate);
    height = std::clamp(height, 0, kMaxControlCoordinate);
    if (left == Left() && top == Top() && width == Width() && height == Height()) return;
    const TRect old = BoundsRect();
    left_.store(left, std::memory_order_relaxed);
    top_.store(top, std::memory_order_relaxed);
    width_.store(width, std::memory_order_relaxed);
    height_.store(height, std::memory_order_relaxed);
    InvalidateArea(old);
    InvalidateArea(BoundsRect());
    BoundsChanged();
    if (TWinControl* parent = Parent()) {
        if (align_ != TAlign::alNone) parent->Realign();
        if (TCustomForm* form = GetParentForm(this)) form->RecalcSurfaceSize();
    }
    TellForm(this);
}

void TControl::SetParent(TWinControl* parent) {
    TWinControl* old = Parent();
    if (parent == old) return;
    for (const TControl* p = parent; p != nullptr; p = p->Parent()) {
        if (p == this) throw EInvalidOperation("A control cannot be its own parent");
    }
    if (old != nullptr) old->RemoveControl(this);
    if (parent != nullptr) parent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* parent) {
    if (auto* control = dynamic_cast<TWinControl*>(parent)) SetParent(control);
}

void TControl::SetVisible(bool visible) {
    if (visible == Visible()) return;
    if (!visible) InvalidateArea(BoundsRect());
    visible_.store(visible, std::memory_order_relaxed);
    if (!visible) {
        if (TCustomForm* form = GetParentForm(this)) form->ControlLostPointer(this);
    }
    VisibleChanged();
    if (TWinControl* parent = Parent()) {
        if (align_ != TAlign::alNone) parent->Realign();
        if (TCustomForm* form = GetParentForm(this)) form->RecalcSurfaceSize();
    }
    TellForm(this);
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == Enabled()) return;
    enabled_.store(enabled, std::memory_order_relaxed);
    if (!enabled) {
        if (TCustomForm* form = GetParentForm(this)) form->ControlLostPointer(this);
    }
    EnabledChanged();
    TellForm(this);
}

void TControl::SetColor(TColor color) {
    if (color == Color()) return;
    color_.store(color, std::memory_order_relaxed);
    parentColor_ = false;
    ColorChanged();
}

void TControl::SetParentColor(bool parentColor) {
    if (parentColor == parentColor_) return;
    parentColor_ = parentColor;
    if (Parent() != nullptr && !Reading()) ParentColorChanged();
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_) return;
    parentFont_ = parentFont;
    if (Parent() != nullptr && !Reading()) ParentFontChanged();
}

void TControl::ParentColorChanged() {
    TWinControl* parent = Parent();
    if (!parentColor_ || parent == nullptr) return;
    SetColor(parent->Color());
    parentColor_ = true;
}

void TControl::ParentFontChanged() {
    TWinControl* parent = Parent();
    if (!parentFont_ || parent == nullptr) return;
    SetFont(*parent->Font());
    parentFont_ = true;
}

void TControl::FontChangedHandler() {
    parentFont_ = false;
    FontChanged();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    TextChanged();
    TellForm(this);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (TWinControl* parent = Parent()) parent->Realign();
}

void TControl::SetAnchors(TAnchors anchors) { anchors_ = anchors; }

void TControl::SetAutoSize(bool autoSize) {
    if (autoSize == autoSize_) return;
    autoSize_ = autoSize;
    if (autoSize_) AdjustSize();
}

bool TControl::CanAutoSize(int& /*newWidth*/, int& /*newHeight*/) { return true; }

void TControl::AdjustSize() {
    if (!Loading()) SetBounds(Left(), Top(), Width(), Height());
}

void TControl::IncludeControlState(TControlStateFlag flag) {
    controlState_.fetch_or(TControlState{flag}.Bits(), std::memory_order_acq_rel);
}

void TControl::ExcludeControlState(TControlStateFlag flag) {
    controlState_.fetch_and(~TControlState{flag}.Bits(), std::memory_order_acq_rel);
}

void TControl::InvalidateArea(const TRect& boundsInParent) {
    TWinControl* parent = Parent();
    if (parent == nullptr || boundsInParent.IsEmpty()) return;
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr) return;
    const TPoint offset = ControlOriginInForm(parent);  // the parent's client area on the surface
    form->InvalidateRect(OffsetRect(boundsInParent, offset.X, offset.Y));
}

void TControl::Invalidate() {
    if (Visible()) InvalidateArea(BoundsRect());
}

void TControl::Update() {
    if (TWinControl* parent = Parent()) parent->Update();
}

void TControl::Repaint() {
    TWinControl* parent = Parent();
    if (!Visible() || parent == nullptr || !parent->HandleAllocated()) return;
    if (!ControlStyle().Contains(TControlStyleFlag::csOpaque)) {
        Invalidate();
        Update();
        return;
    }
    TControlWindowDC dc(parent);
    if (dc.Get() == nullptr) return;
    IntersectClipRect(dc, Left(), Top(), Left() + Width(), Top() + Height());
    parent->PaintControls(dc, this);
}

LRESULT TControl::Perform(unsigned message, WPARAM wParam, LPARAM lParam) {
    TMessage m{message, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT: {
        TPaintMessage paint{reinterpret_cast<HDC>(message.WParam), 0};
        WMPaint(paint);
        message.Result = paint.Result;
        break;
    }
    case WM_ERASEBKGND: {
        TEraseBkgndMessage erase{reinterpret_cast<HDC>(message.WParam), 0};
        WMEraseBkgnd(erase);
        message.Result = erase.Result;
        break;
    }
    default:
        break;
    }
}

void TControl::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    std::weak_ptr<TControl*> target = alive_;
    Post([target, message, wParam, lParam] {
        if (const auto alive = target.lock()) (*alive)->Perform(message, wParam, lParam);
    });
}

bool TControl::PaletteChanged(bool foreground) {
    if (!Visible()) return false;
    const HPALETTE palette = GetPalette();
    if (!palette) return false;
    TControlWindowDC dc(Parent());
    if (dc.Get() != nullptr) {
        ScopedSelectPalette select(dc, palette, !foreground);
        if (RealizePalette(dc) != 0) Invalidate();
    }
    return true;
}

bool TControl::MouseCapture() const {
    const TCustomForm* form = GetParentForm(this);
    return form != nullptr && form->CaptureControl() == this;
}

void TControl::SetMouseCapture(bool capture) {
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr) return;
    if (capture) {
        form->SetCaptureControl(this);
    } else if (form->CaptureControl() == this) {
        form->SetCaptureControl(nullptr);
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (onMouseDown_) onMouseDown_(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (onMouseMove_) onMouseMove_(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (onMouseUp_) onMouseUp_(this, button, shift, x, y);
}

void TControl::MouseEnter() {
    if (onMouseEnter_) onMouseEnter_(this);
}

void TControl::MouseLeave() {
    if (onMouseLeave_) onMouseLeave_(this);
}

void TControl::CancelMode() {
    ExcludeControlState(TControlStateFlag::csLButtonDown);
    ExcludeControlState(TControlStateFlag::csClicked);
}

void TControl::Click() { FireClick(); }
void TControl::DblClick() { FireDblClick(); }

void TControl::FireClick() {
    if (onClick_) onClick_(this);
}

void TControl::FireDblClick() {
    if (onDblClick_) onDblClick_(this);
}

void TControl::DispatchMouseDown(TMouseButton button, TShiftState shift, int x, int y,
                                 bool doubleClick) {
    const TControlStyle style = ControlStyle();
    // A control that does not take double clicks sees the second click as a press of its own.
    if (!style.Contains(TControlStyleFlag::csDoubleClicks)) doubleClick = false;
    if (doubleClick) shift.Include(TShiftStateFlag::ssDouble);
    if (button == TMouseButton::mbLeft) {
        if (style.Contains(TControlStyleFlag::csCaptureMouse)) SetMouseCapture(true);
        IncludeControlState(TControlStateFlag::csLButtonDown);
        if (doubleClick) {
            if (style.Contains(TControlStyleFlag::csClickEvents)) DblClick();
        } else if (style.Contains(TControlStyleFlag::csClickEvents)) {
            IncludeControlState(TControlStateFlag::csClicked);
        }
    }
    MouseDown(button, shift, x, y);
}

void TControl::DispatchMouseMove(TShiftState shift, int x, int y) { MouseMove(shift, x, y); }

void TControl::DispatchMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == TMouseButton::mbLeft) {
        if (ControlStyle().Contains(TControlStyleFlag::csCaptureMouse)) SetMouseCapture(false);
        ExcludeControlState(TControlStateFlag::csLButtonDown);
        if (ControlState().Contains(TControlStateFlag::csClicked)) {
            ExcludeControlState(TControlStateFlag::csClicked);
            if (PtInRect(ClientRect(), TPoint{x, y})) Click();
        }
    }
    MouseUp(button, shift, x, y);
}

void TControl::BeginReadState() { IncludeControlState(TControlStateFlag::csReadingState); }

void TControl::EndReadState() {
    ExcludeControlState(TControlStateFlag::csReadingState);
    if (Parent() != nullptr) {
        ParentColorChanged();
        ParentFontChanged();
    }
}

void TControl::ColorChanged() { Invalidate(); }
void TControl::FontChanged() { Invalidate(); }
void TControl::EnabledChanged() { Invalidate(); }
void TControl::VisibleChanged() { Invalidate(); }
void TControl::TextChanged() { Invalidate(); }

TCustomForm* GetParentForm(const TControl* control) {
    for (const TControl* c = control; c != nullptr; c = c->Parent()) {
        if (const auto* form = dynamic_cast<const TCustomForm*>(c)) {
            return const_cast<TCustomForm*>(form);
        }
    }
    return nullptr;
}

TPoint ControlOriginInForm(const TControl* control) {
    TPoint origin;
    for (const TControl* c = control;
         c != nullptr && dynamic_cast<const TCustomForm*>(c) == nullptr; c = c->Parent()) {
        const TPoint o = c->ClientOrigin();
        origin.X += o.X;
        origin.Y += o.Y;
    }
    return origin;
}
