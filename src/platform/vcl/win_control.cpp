#include "platform/vcl/win_control.h"

#include <algorithm>
#include <mutex>

#include "platform/base/exceptions.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/form.h"
#include "platform/vcl/graphic_control.h"
#include "platform/vcl/paint_copy_scope.h"
#include "platform/vcl/properties.h"

namespace {

// The outermost control of a tree: its lock guards the whole tree.
const TWinControl* TreeRoot(const TWinControl* control) {
    const TWinControl* root = control;
    while (root->Parent() != nullptr) root = root->Parent();
    return root;
}

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    SetControlStyle(ControlStyle() + TControlStyle{TControlStyleFlag::csAcceptsControls});
}

TWinControl::~TWinControl() {
    Destroying();
    DestroyComponents();
    // Children owned elsewhere stay alive; they only lose their place here.
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
    DestroyWnd();
}

const TPropertyTable& TWinControl::Properties() const {
    static const TPropertyTable table(TControl::Properties(),
                                      {
                                          Publish("Ctl3D", &TWinControl::SetCtl3D),
                                          Publish("ParentCtl3D", &TWinControl::SetParentCtl3D),
                                          Publish("TabOrder", &TWinControl::SetTabOrder),
                                          Publish("TabStop", &TWinControl::SetTabStop),
                                      });
    return table;
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount()) {
        throw EListError(FormatMessage(messages::kListIndexError, index));
    }
    return controls_[static_cast<size_t>(index)];
}

std::shared_mutex& TWinControl::TreeLock() const { return TreeRoot(this)->ownTreeLock_; }

void TWinControl::InsertControl(TControl* control) {
    if (control == nullptr) return;
    {
        std::unique_lock lock(TreeLock());
        controls_.push_back(control);
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) tabList_.push_back(windowed);
        control->parent_.store(this, std::memory_order_release);
    }
    if (!control->Reading()) {
        control->ParentColorChanged();
        control->ParentFontChanged();
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
            windowed->ParentCtl3DChanged();
            if (HandleAllocated() && Visible()) windowed->HandleNeeded();
        }
    }
    control->Invalidate();
    if (control->Align() != TAlign::alNone) Realign();
    if (TCustomForm* form = GetParentForm(this)) {
        form->RecalcSurfaceSize();
        form->ControlChanged(control);
    }
}

void TWinControl::RemoveControl(TControl* control) {
    if (control == nullptr || control->Parent() != this) return;
    if (TCustomForm* form = GetParentForm(this)) form->ControlRemoved(control);
    control->Invalidate();
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (windowed != nullptr) windowed->DestroyWnd();
    {
        std::unique_lock lock(TreeLock());
        controls_.erase(std::find(controls_.begin(), controls_.end(), control));
        if (windowed != nullptr) {
            const auto position = std::find(tabList_.begin(), tabList_.end(), windowed);
            if (position != tabList_.end()) tabList_.erase(position);
        }
        control->parent_.store(nullptr, std::memory_order_release);
    }
    if (control->Align() != TAlign::alNone) Realign();
    if (TCustomForm* form = GetParentForm(this)) form->RecalcSurfaceSize();
}

void TWinControl::HandleNeeded() {
    if (HandleAllocated()) return;
    TWinControl* parent = Parent();
    if (parent != nullptr) {
        parent->HandleNeeded();
    } else if (dynamic_cast<TCustomForm*>(this) == nullptr) {
        throw EInvalidOperation(FormatMessage("Control '%s' has no parent window", Name().c_str()));
    }
    if (HandleAllocated()) return;  // the parent's creation may have made this one too
    CreateWnd();
    MarkHandleAllocated();
}

void TWinControl::CreateWnd() {
    native_ = CreateNativeControl();
    MarkHandleAllocated();
    if (native_ == nullptr) return;
    if (TCustomForm* form = GetParentForm(this);
        form != nullptr && form->WindowBackend() != nullptr) {
        form->WindowBackend()->AttachChild(*native_);
    }
    UpdateNativeBounds();
    native_->SetEnabled(Enabled());
    native_->SetVisible(Visible());
}

void TWinControl::DestroyWnd() {
    for (TControl* control : controls_) {
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) windowed->DestroyWnd();
    }
    if (native_ != nullptr) {
        if (TCustomForm* form = GetParentForm(this);
            form != nullptr && form->WindowBackend() != nullptr) {
            form->WindowBackend()->DetachChild(*native_);
        }
        native_.reset();
    }
    handleAllocated_.store(false, std::memory_order_release);
}

void TWinControl::CreateChildHandles() {
    for (TControl* control : controls_) {
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
            windowed->HandleNeeded();
            windowed->CreateChildHandles();
        }
    }
}

void TWinControl::UpdateNativeBounds() {
    if (native_ == nullptr) return;
    const TPoint offset = ControlOriginInForm(Parent());
    native_->SetBounds(OffsetRect(BoundsRect(), offset.X, offset.Y));
}

int TWinControl::TabOrder() const {
    const TWinControl* parent = Parent();
    if (parent == nullptr) return pendingTabOrder_ < 0 ? -1 : pendingTabOrder_;
    const auto& list = parent->tabList_;
    const auto position = std::find(list.begin(), list.end(), this);
    return position == list.end() ? -1 : static_cast<int>(position - list.begin());
}

void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (Loading() || parent == nullptr) {
        // Sorted once the whole description is in, when every sibling is there.
        pendingTabOrder_ = order;
        return;
    }
    auto& list = parent->tabList_;
    const auto position = std::find(list.begin(), list.end(), this);
    if (position == list.end()) return;
    list.erase(position);
    const int clamped = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, this);
}

void TWinControl::FixupTabList() {
    std::vector<std::pair<int, TWinControl*>> ordered;
    for (size_t i = 0; i < tabList_.size(); ++i) {
        const int pending = tabList_[i]->pendingTabOrder_;
        // Controls without a stored order keep their place after the ordered ones.
        ordered.emplace_back(pending >= 0 ? pending : static_cast<int>(tabList_.size() + i),
                             tabList_[i]);
        tabList_[i]->pendingTabOrder_ = -1;
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ordered.size(); ++i) tabList_[i] = ordered[i].second;
}

bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c != nullptr; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) return false;
    }
    return GetParentForm(this) != nullptr;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(this);
}

bool TWinControl::Focused() const {
    if (native_ != nullptr) return native_->Focused();
    const TCustomForm* form = GetParentForm(this);
    return form != nullptr && form->Active() && form->ActiveControl() == this;
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* control : tabList_) {
        list.push_back(control);
        control->GetTabOrderList(list);
    }
}

void TWinControl::SetCtl3D(bool ctl3D) {
    if (ctl3D == ctl3D_) return;
    ctl3D_ = ctl3D;
    parentCtl3D_ = false;
    Ctl3DChanged();
}

void TWinControl::SetParentCtl3D(bool parentCtl3D) {
    if (parentCtl3D == parentCtl3D_) return;
    parentCtl3D_ = parentCtl3D;
    if (Parent() != nullptr && !Reading()) ParentCtl3DChanged();
}

void TWinControl::ParentCtl3DChanged() {
    TWinControl* parent = Parent();
    if (!parentCtl3D_ || parent == nullptr) return;
    SetCtl3D(parent->Ctl3D());
    parentCtl3D_ = true;
}

void TWinControl::Ctl3DChanged() {
    for (TControl* control : controls_) {
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) windowed->ParentCtl3DChanged();
    }
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
    TRect clip;
    if (GetClipBox(dc, &clip) == RGN_ERROR) return;
    size_t start = 0;
    if (first != nullptr) {
        const auto position = std::find(controls_.begin(), controls_.end(), first);
        if (position != controls_.end()) start = static_cast<size_t>(position - controls_.begin());
    }
    const bool copying = ControlState().Contains(TControlStateFlag::csPaintCopy);
    for (size_t i = start; i < controls_.size(); ++i) {
        TControl* control = controls_[i];
        if (dynamic_cast<TGraphicControl*>(control) == nullptr || !control->Visible()) continue;
        TRect common;
        if (!IntersectRect(common, control->BoundsRect(), clip)) continue;
        TPaintCopyScope copy(*control, copying);
        ScopedSaveDC save(dc);
        OffsetViewportOrgEx(dc, control->Left(), control->Top());
        IntersectClipRect(dc, 0, 0, control->Width(), control->Height());
        control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    }
}

void TWinControl::PaintHandler(HDC dc) {
    TEraseBkgndMessage erase{dc, 0};
    WMEraseBkgnd(erase);
    PaintWindow(dc);
    PaintControls(dc, nullptr);
    // Windowed children lie above the windowless ones; those without a native window of their
    // own are painted here like part of this control.
    TRect clip;
    if (GetClipBox(dc, &clip) == RGN_ERROR) return;
    for (TControl* control : controls_) {
        auto* windowed = dynamic_cast<TWinControl*>(control);
        if (windowed == nullptr || windowed->native_ != nullptr || !windowed->Visible()) continue;
        TRect common;
        if (!IntersectRect(common, windowed->BoundsRect(), clip)) continue;
        ScopedSaveDC save(dc);
        const TPoint origin = windowed->ClientOrigin();
        OffsetViewportOrgEx(dc, origin.X, origin.Y);
        IntersectClipRect(dc, 0, 0, windowed->ClientWidth(), windowed->ClientHeight());
        windowed->PaintHandler(dc);
    }
}

void TWinControl::WMEraseBkgnd(TEraseBkgndMessage& message) {
    TRect clip;
    if (GetClipBox(message.DC, &clip) == RGN_ERROR) return;
    FillRect(message.DC, clip, ColorToRGB(Color()));
    message.Result = 1;
}

void TWinControl::AlignControls(TRect& rect) {
    static constexpr TAlign kOrder[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft,
                                        TAlign::alRight, TAlign::alClient};
    for (const TAlign align : kOrder) {
        std::vector<TControl*> aligned;
        for (TControl* control : controls_) {
            if (control->Align() == align && control->Visible()) aligned.push_back(control);
        }
        // Controls of one kind keep the order of their positions (the nearest to the edge first).
        std::stable_sort(aligned.begin(), aligned.end(), [align](TControl* a, TControl* b) {
            switch (align) {
            case TAlign::alTop:
                return a->Top() < b->Top();
            case TAlign::alBottom:
                return a->Top() + a->Height() > b->Top() + b->Height();
            case TAlign::alLeft:
                return a->Left() < b->Left();
            case TAlign::alRight:
                return a->Left() + a->Width() > b->Left() + b->Width();
            default:
                return false;
            }
        });
        for (TControl* control : aligned) {
            switch (align) {
            case TAlign::alTop:
                control->SetBounds(rect.Left, rect.Top, rect.Width(), control->Height());
                rect.Top = std::min(rect.Bottom, rect.Top + control->Height());
                break;
            case TAlign::alBottom:
                control->SetBounds(rect.Left, rect.Bottom - control->Height(), rect.Width(),
                                   control->Height());
                // The control may have fitted its own height (auto size): place it again.
                control->SetBounds(rect.Left, rect.Bottom - control->Height(), rect.Width(),
                                   control->Height());
                rect.Bottom = std::max(rect.Top, rect.Bottom - control->Height());
                break;
            case TAlign::alLeft:
                control->SetBounds(rect.Left, rect.Top, control->Width(), rect.Height());
                rect.Left = std::min(rect.Right, rect.Left + control->Width());
                break;
            case TAlign::alRight:
                control->SetBounds(rect.Right - control->Width(), rect.Top, control->Width(),
                                   rect.Height());
                control->SetBounds(rect.Right - control->Width(), rect.Top, control->Width(),
                                   rect.Height());
                rect.Right = std::max(rect.Left, rect.Right - control->Width());
                break;
            default:
                control->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
                break;
            }
        }
    }
}

void TWinControl::Realign() {
    if (alignDisabled_ > 0 || Loading()) {
        alignPending_ = true;
        return;
    }
    alignPending_ = false;
    ++alignDisabled_;  // a child's SetBounds asks again; one pass places them all
    TRect rect = ClientRect();
    try {
        AlignControls(rect);
    } catch (...) {
        --alignDisabled_;
        throw;
    }
    --alignDisabled_;
}

void TWinControl::AnchorChildren(int oldWidth, int oldHeight) {
    const int dx = ClientWidth() - oldWidth;
    const int dy = ClientHeight() - oldHeight;
    if (dx == 0 && dy == 0) return;
    for (TControl* control : controls_) {
        if (control->Align() != TAlign::alNone) continue;
        const TAnchors anchors = control->Anchors();
        int left = control->Left();
        int top = control->Top();
        int width = control->Width();
        int height = control->Height();
        if (anchors.Contains(TAnchorKind::akRight)) {
            if (anchors.Contains(TAnchorKind::akLeft)) {
                width += dx;
            } else {
                left += dx;
            }
        } else if (!anchors.Contains(TAnchorKind::akLeft)) {
            left += dx / 2;
        }
        if (anchors.Contains(TAnchorKind::akBottom)) {
            if (anchors.Contains(TAnchorKind::akTop)) {
                height += dy;
            } else {
                top += dy;
            }
        } else if (!anchors.Contains(TAnchorKind::akTop)) {
            top += dy / 2;
        }
        control->SetBounds(left, top, width, height);
    }
}

void TWinControl::ClientSizeChanged() {
    const int width = ClientWidth();
    const int height = ClientHeight();
    if (width == lastClientWidth_ && height == lastClientHeight_) return;
    const int oldWidth = lastClientWidth_;
    const int oldHeight = lastClientHeight_;
    lastClientWidth_ = width;
    lastClientHeight_ = height;
    // The first size is where the controls were laid out; only later changes move them.
    if (oldWidth >= 0 && !Loading()) AnchorChildren(oldWidth, oldHeight);
    Realign();
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* control : controls_) control->ParentColorChanged();
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* control : controls_) control->ParentFontChanged();
}

void TWinControl::EnabledChanged() {
    TControl::EnabledChanged();
    if (native_ != nullptr) native_->SetEnabled(Enabled());
}

void TWinControl::VisibleChanged() {
    TControl::VisibleChanged();
    if (native_ != nullptr) native_->SetVisible(Visible());
}

void TWinControl::BoundsChanged() {
    UpdateNativeBounds();
    for (TControl* control : controls_) {
        if (auto* windowed = dynamic_cast<TWinControl*>(control)) windowed->BoundsChanged();
    }
    ClientSizeChanged();
}

bool TWinControl::PaletteChanged(bool foreground) {
    bool result = false;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        if (foreground && result) return true;
        result = (*it)->PaletteChanged(foreground) || result;
    }
    return TControl::PaletteChanged(foreground) || result;
}

void TWinControl::EndReadState() {
    TControl::EndReadState();
    if (Parent() != nullptr) ParentCtl3DChanged();
}

void TWinControl::Loaded() {
    TControl::Loaded();
    FixupTabList();
    lastClientWidth_ = ClientWidth();
    lastClientHeight_ = ClientHeight();
    if (alignPending_) Realign();
}

void TWinControl::Invalidate() {
    if (native_ == nullptr) TControl::Invalidate();
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

void TWinControl::Update() {
    if (TCustomForm* form = GetParentForm(this)) form->Update();
}

TControlWindowDC::TControlWindowDC(TWinControl* control) {
    if (control == nullptr) return;
    TCustomForm* form = GetParentForm(control);
    if (form == nullptr) return;
    treeLock_ = std::shared_lock(form->TreeLock());
    // The tree may have changed before the lock was taken: go on only if it still holds.
    if (GetParentForm(control) != form || !form->HandleAllocated() || !control->HandleAllocated()) {
        return;
    }
    surface_ = &form->Surface();
    dc_ = GetDC(surface_);
    // A form's surface is all of its client area, the part scrolled out of view included.
    if (control == form) return;
    const TPoint origin = ControlOriginInForm(control);
    SetViewportOrgEx(dc_, origin.X, origin.Y);
    IntersectClipRect(dc_, 0, 0, control->ClientWidth(), control->ClientHeight());
}

TControlWindowDC::~TControlWindowDC() {
    if (dc_ != nullptr) ReleaseDC(surface_, dc_);
}
