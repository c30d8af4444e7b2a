#pragma once
// Controls: the things a window shows. A control has bounds in its parent's client area, a
// colour and a font that it may take over from its parent, an alignment and anchors, the
// auto-size protocol, painting by invalidation or at once, and pointer input.
//
// Threads: controls are made, changed and freed on the UI thread. Bounds, Visible, Enabled,
// Color, Parent and the state flags may also be read from other threads (a timer thread that
// paints); they are kept in atomics for that.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/color.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/events.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/palette.h"
#include "platform/vcl/component.h"
#include "platform/vcl/font.h"
#include "platform/vcl/messages.h"
#include "platform/vcl/set.h"

class TWinControl;
class TCustomForm;

// Positions and sizes are kept within this magnitude.
inline constexpr int kMaxControlCoordinate = 1 << 24;

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum class TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;

enum class TControlStyleFlag : uint8_t {
    csAcceptsControls,  // may be the parent of other controls
    csCaptureMouse,     // a press captures the pointer until the release
    csClickEvents,      // a press and a release inside make a click
    csOpaque,           // covers all of its area: nothing is painted beneath it first
    csDoubleClicks,     // receives double clicks as such (else as a second press)
    csReplicatable,     // may be painted as a copy into another surface
};
using TControlStyle = TSet<TControlStyleFlag>;

enum class TControlStateFlag : uint8_t {
    csLButtonDown,   // the left button went down on this control and is still held
    csClicked,       // a click is pending: the release decides
    csPaintCopy,     // being painted as a copy into another surface
    csReadingState,  // its stored values are being applied
    csFocusing,      // taking the focus
};
using TControlState = TSet<TControlStateFlag>;

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

enum class TShiftStateFlag : uint8_t {
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble
};
using TShiftState = TSet<TShiftStateFlag>;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

class TControl : public TComponent {
public:
    ANIMPAD_CLASS_NAME(TControl)

    explicit TControl(TComponent* owner);
    ~TControl() override;

    const TPropertyTable& Properties() const override;

    // Bounds in the parent's client coordinates.
    int Left() const { return left_.load(std::memory_order_relaxed); }
    int Top() const { return top_.load(std::memory_order_relaxed); }
    int Width() const { return width_.load(std::memory_order_relaxed); }
    int Height() const { return height_.load(std::memory_order_relaxed); }
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    // With AutoSize on, the size first goes through CanAutoSize. Repaints old and new area.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }
    void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    virtual int ClientWidth() const { return Width(); }
    virtual int ClientHeight() const { return Height(); }
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    // The offset of this control's client area from its parent's client origin.
    virtual TPoint ClientOrigin() const { return {Left(), Top()}; }

    TWinControl* Parent() const { return parent_.load(std::memory_order_acquire); }
    // Takes the control out of its old parent and puts it on top of the new one's controls.
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;

    bool Visible() const { return visible_.load(std::memory_order_relaxed); }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled);

    TColor Color() const { return color_.load(std::memory_order_relaxed); }
    // Also switches ParentColor off.
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool parentColor);

    // Changing the font (any value of it) switches ParentFont off.
    TFont* Font() const { return font_.get(); }
    void SetFont(const TFont& font) { font_->AssignFrom(const_cast<TFont*>(&font)); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    // The auto-size protocol: with AutoSize on, every new size is first offered to CanAutoSize
    // (which may change the proposal in the directions the alignment leaves free), and
    // AdjustSize asks the control to fit itself now.
    bool AutoSize() const { return autoSize_; }
    virtual void SetAutoSize(bool autoSize);
    virtual bool CanAutoSize(int& newWidth, int& newHeight);
    virtual void AdjustSize();

    TControlStyle ControlStyle() const { return controlStyle_; }
    void SetControlStyle(TControlStyle style) { controlStyle_ = style; }
    TControlState ControlState() const {
        return TControlState::FromBits(controlState_.load(std::memory_order_acquire));
    }
    void IncludeControlState(TControlStateFlag flag);
    void ExcludeControlState(TControlStateFlag flag);

    // Painting. Invalidate marks the control's area for the next paint cycle; Update runs a
    // pending paint cycle now; Repaint paints the control at once (UI thread).
    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();

    // Message handling by direct call. Perform builds a TMessage and runs WndProc, which hands
    // WM_PAINT (WParam: the HDC) and WM_ERASEBKGND to the handlers below.
    LRESULT Perform(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& message);
    virtual void WMPaint(TPaintMessage& /*message*/) {}
    virtual void WMEraseBkgnd(TEraseBkgndMessage& /*message*/) {}
    // Queues message for this control on the UI thread; dropped when the control is gone.
    void PostMessage(unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The palette the control shows, or null (the palette query).
    virtual HPALETTE GetPalette() { return nullptr; }
    // Selects and realises the control's palette; true when that changed any colour.
    virtual bool PaletteChanged(bool foreground);

    // Pointer input, in the control's own coordinates.
    bool MouseCapture() const;
    void SetMouseCapture(bool capture);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Click();
    virtual void DblClick();
    // The pointer action in progress is cancelled (the window lost the activation while a
    // button was held): forget any held state; no release will come.
    virtual void CancelMode();

    // The dispatch from the form's pointer handling: capture, click tracking and the double
    // click rule (a control without csDoubleClicks sees a double click as a second press).
    void DispatchMouseDown(TMouseButton button, TShiftState shift, int x, int y, bool doubleClick);
    void DispatchMouseMove(TShiftState shift, int x, int y);
    void DispatchMouseUp(TMouseButton button, TShiftState shift, int x, int y);

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
    const TNotifyEvent& OnDblClick() const { return onDblClick_; }
    void SetOnDblClick(TNotifyEvent handler) { onDblClick_ = std::move(handler); }
    void SetOnMouseDown(TMouseEvent handler) { onMouseDown_ = std::move(handler); }
    void SetOnMouseMove(TMouseMoveEvent handler) { onMouseMove_ = std::move(handler); }
    void SetOnMouseUp(TMouseEvent handler) { onMouseUp_ = std::move(handler); }
    void SetOnMouseEnter(TNotifyEvent handler) { onMouseEnter_ = std::move(handler); }
    void SetOnMouseLeave(TNotifyEvent handler) { onMouseLeave_ = std::move(handler); }
    void FireClick();
    void FireDblClick();

    // The values taken over from the parent when ParentColor / ParentFont are on.
    virtual void ParentColorChanged();
    virtual void ParentFontChanged();

    // Reading: the hand-over from the parent waits until all stored values are in.
    void BeginReadState() override;
    void EndReadState() override;

protected:
    // Change notifications for subclasses; the base invalidates where that is needed.
    virtual void ColorChanged();
    virtual void FontChanged();
    virtual void EnabledChanged();
    virtual void VisibleChanged();
    virtual void TextChanged();
    // Bounds changed (after they were stored).
    virtual void BoundsChanged() {}

private:
    friend class TWinControl;  // keeps parent_ in step with its list of children

    void InvalidateArea(const TRect& boundsInParent);
    void FontChangedHandler();

    std::atomic<int> left_{0};
    std::atomic<int> top_{0};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<TWinControl*> parent_{nullptr};
    std::atomic<bool> visible_{true};
    std::atomic<bool> enabled_{true};
    std::atomic<TColor> color_{clWindow};
    std::atomic<uint64_t> controlState_{0};
    bool parentColor_ = true;
    bool parentFont_ = true;
    bool autoSize_ = false;
    std::unique_ptr<TFont> font_;
    std::string caption_;
    TAlign align_ = TAlign::alNone;
    TAnchors anchors_{TAnchorKind::akLeft, TAnchorKind::akTop};
    TControlStyle controlStyle_{TControlStyleFlag::csCaptureMouse, TControlStyleFlag::csClickEvents,
                                TControlStyleFlag::csDoubleClicks};
    TNotifyEvent onClick_;
    TNotifyEvent onDblClick_;
    TMouseEvent onMouseDown_;
    TMouseMoveEvent onMouseMove_;
    TMouseEvent onMouseUp_;
    TNotifyEvent onMouseEnter_;
    TNotifyEvent onMouseLeave_;
    std::shared_ptr<TControl*> alive_;  // posted messages hold it weakly
};

// The form a control is placed in (through its parents), or null; a form is its own.
TCustomForm* GetParentForm(const TControl* control);
// Where the control's top-left corner lies in its form's client (surface) coordinates.
TPoint ControlOriginInForm(const TControl* control);
