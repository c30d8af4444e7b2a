#pragma once
// Controls that can hold other controls and may have a native window of their own (here the
// editor and the form). Children are kept in z-order, which is their stored order: earlier ones
// lie below later ones. Windowless children are painted by PaintControls; a native child window
// lies above all of them.

#include <memory>
#include <shared_mutex>
#include <vector>

#include "platform/vcl/control.h"
#include "platform/vcl/native_control.h"

class TWinControl : public TControl {
public:
    ANIMPAD_CLASS_NAME(TWinControl)

    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    const TPropertyTable& Properties() const override;

    // Children in z-order, bottom first.
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    // The native window. A form's is made through the backend (hidden); a child's after its
    // parent's, by CreateNativeControl. Without a backend the window is only marked as made, so
    // that everything depending on it behaves the same in headless tests.
    bool HandleAllocated() const { return handleAllocated_.load(std::memory_order_acquire); }
    void HandleNeeded();
    TNativeControl* NativeControl() const { return native_.get(); }

    // Keyboard focus and tab order. TabOrder is the position among the parent's focusable
    // children; values applied while a description is read are sorted once it is in.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    // The children that can take the focus, in tab order (descending into children).
    void GetTabOrderList(std::vector<TWinControl*>& list) const;

    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool ctl3D);
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool parentCtl3D);
    virtual void ParentCtl3DChanged();

    // Paints the visible windowless children from first (null: all) upwards, each with its
    // origin at its top-left and clipped to its bounds; a child is marked paint-copy while this
    // control is. dc's origin is this control's client top-left.
    void PaintControls(HDC dc, TControl* first);
    // Paints this control's own content (no children); a form fires OnPaint.
    virtual void PaintWindow(HDC /*dc*/) {}
    // Fills the context's clip area with Color.
    void WMEraseBkgnd(TEraseBkgndMessage& message) override;

    // Places aligned children (alTop, alBottom, alLeft, alRight, alClient in that order) and
    // moves anchored ones after a size change.
    virtual void AlignControls(TRect& rect);
    void Realign();

    // The lock that holds the control tree still while a thread other than the UI thread
    // paints: shared for such painters (TControlWindowDC takes it), exclusive for the UI thread
    // when it adds or removes a child. Kept by the form for its whole tree.
    std::shared_mutex& TreeLock() const;

    // Children first, topmost first; in the foreground the first one with a palette ends it.
    bool PaletteChanged(bool foreground) override;
    void EndReadState() override;
    void Loaded() override;
    void Invalidate() override;
    void Repaint() override;
    void Update() override;

protected:
    // Makes the native window: the base makes the child's native control (if the control has
    // one) and hands it to the form's backend. Runs after the parent's window exists.
    virtual void CreateWnd();
    virtual void DestroyWnd();
    // A control with a native window of its own makes it here; the base has none.
    virtual std::unique_ptr<TNativeControl> CreateNativeControl() { return nullptr; }

    // Ctl3D changed (the base hands it on to children that take it over).
    virtual void Ctl3DChanged();
    void ColorChanged() override;
    void FontChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void BoundsChanged() override;
    // Paints this control and what lies on it within dc's clip: background, own content,
    // windowless children, then windowed children without a native window of their own.
    void PaintHandler(HDC dc);
    // The client size changed: anchored children follow, aligned ones are placed again.
    void ClientSizeChanged();
    // Makes the native windows of the windowed children (when the window is shown).
    void CreateChildHandles();
    void MarkHandleAllocated() { handleAllocated_.store(true, std::memory_order_release); }

private:
    void FixupTabList();
    void UpdateNativeBounds();
    void AnchorChildren(int oldWidth, int oldHeight);

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    std::unique_ptr<TNativeControl> native_;
    std::atomic<bool> handleAllocated_{false};
    int pendingTabOrder_ = -1;
    bool tabStop_ = false;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    int alignDisabled_ = 0;
    bool alignPending_ = false;
    int lastClientWidth_ = -1;
    int lastClientHeight_ = -1;
    mutable std::shared_mutex ownTreeLock_;
};

// A device context on the surface that shows control's client area, for painting from any
// thread: origin at the client's top-left, clipped to the client area (for a form: the whole
// surface, the part scrolled out of view included). While it lives the form's control tree
// holds still, so the holder must not wait for the UI thread. Get() is null when the control
// has no window yet.
class TControlWindowDC {
public:
    explicit TControlWindowDC(TWinControl* control);
    ~TControlWindowDC();
    TControlWindowDC(const TControlWindowDC&) = delete;
    TControlWindowDC& operator=(const TControlWindowDC&) = delete;

    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    std::shared_lock<std::shared_mutex> treeLock_;
    class WindowSurface* surface_ = nullptr;
    HDC dc_ = nullptr;
};
