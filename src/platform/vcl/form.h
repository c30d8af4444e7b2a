#pragma once
// Forms: top-level windows. A form's Left/Top/Width/Height are its OUTER bounds on the screen;
// its client area is that less the window frame. Every form keeps a retained 32-bit surface of
// its client area that its windowless controls are painted on (by the UI thread's paint cycle,
// or by any thread through a window device context); the backend only shows it.
//
// A form class with a stored description is made by MakeForm<T>(owner), which builds it with
// its defaults, applies the description named after the class and then runs OnCreate.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/gfx/window_surface.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/control_observer.h"
#include "platform/vcl/ui_thread.h"
#include "platform/vcl/win_control.h"

class TCanvas;

class TCustomForm : public TWinControl {
public:
    ANIMPAD_CLASS_NAME(TCustomForm)

    // A form with the platform's defaults, hidden and without a native window.
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    const TPropertyTable& Properties() const override;

    // Reads the description named after ClassName() (if the class is not TForm itself; a
    // missing one fails with EResNotFound "Resource %s not found"), runs OnCreate at once when
    // OldCreateOrder is on. Then AfterConstruction runs OnCreate when it is off. A failure in
    // OnCreate goes to the application's error box; the form is still made.
    void InitFromDescription();
    void AfterConstruction();

    // The client area is the outer bounds less the window frame.
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    TPoint ClientOrigin() const override { return {0, 0}; }
    TFrameExtents FrameExtents() const;

    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value);
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int value) { textHeight_ = value; }
    // The height of a line of text in the form's font, as the scaling step measures it (the
    // classic metric of the stored font, not the substitute face's).
    virtual int GetTextHeight() const;
    // The desktop changed a setting the program follows while it runs. A form read from a
    // description is laid out again for the screen's resolution (ScreenPixelsPerInch) as if it
    // had started at it: the scaling step runs from the stored values, so a change and its
    // reverse give back the same layout to the pixel. The user's own window size gives way to
    // the scaled one; controls placed after the description was read keep their bounds.
    // Forms that follow more settings add them here.
    virtual void DesktopSettingsChanged();
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool value);

    // The controls' extent (right and bottom edges of the visible children).
    TSize ControlExtent() const;
    // Brings the surface to the size the client area and the controls' extent ask for; run
    // whenever either changes.
    void RecalcSurfaceSize();
    // The surface of the client area: the client size or the controls' extent, whichever is
    // larger in each direction (scrolling shows a part of it and moves nothing).
    WindowSurface& Surface() const { return *surface_; }
    TWindowBackend* WindowBackend() const { return backend_.get(); }

    // The paint cycle: the invalid area gets the background in Color, the form's own painting
    // (OnPaint) and then the windowless controls in z-order.
    void InvalidateRect(const TRect& rect);
    TRect InvalidArea() const;
    void Update() override;
    void Invalidate() override;
    void Repaint() override;
    void PaintWindow(HDC dc) override;
    TCanvas* Canvas() const { return canvas_.get(); }

    // Activation and focus: the backend tells when the window becomes (in)active; activating
    // gives the focus to ActiveControl or else the first focusable control in tab order.
    bool Active() const { return active_; }
    void SetActive(bool active);
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);
    // Focuses the next (or previous) focusable control in tab order after current, wrapping.
    void SelectNext(TWinControl* current, bool forward);
    // A control is going away: the form forgets it as focus, capture or pointer target.
    void ControlRemoved(TControl* control);
    // A control was hidden or disabled: it loses the capture, and hears the pointer leave.
    void ControlLostPointer(TControl* control);
    // The control observer (null: none) hears of every control on the form, with the ones on
    // it, when it is placed here or changes (ControlChanged) and when it goes (ControlRemoved).
    void SetControlObserver(TControlObserver* observer) { controlObserver_ = observer; }
    TControlObserver* ControlObserver() const { return controlObserver_; }
    void ControlChanged(TControl* control);

    // Pointer input from the backend (or a test), in client coordinates. Goes to the control
    // holding the capture, else to the topmost visible enabled windowless control under the
    // pointer; enter and leave follow the pointer (while a control holds the capture only that
    // control hears of them).
    void PointerMove(TShiftState shift, int x, int y);
    void PointerPress(TMouseButton button, TShiftState shift, int x, int y, bool doubleClick);
    void PointerRelease(TMouseButton button, TShiftState shift, int x, int y);
    void PointerLeave();
    TControl* CaptureControl() const { return captureControl_; }
    void SetCaptureControl(TControl* control);
    TControl* ControlAtPos(int x, int y) const;
    TControl* MouseControl() const { return mouseControl_; }

    // The window system changed the client size (the user resized the window).
    void ClientResized(int clientWidth, int clientHeight);
    // The user asks to close the window; closing the main form ends the application.
    void Close();

    void SetOnCreate(TNotifyEvent handler) { onCreate_ = std::move(handler); }
    void SetOnDestroy(TNotifyEvent handler) { onDestroy_ = std::move(handler); }
    void SetOnPaint(TNotifyEvent handler) { onPaint_ = std::move(handler); }
    void FireCreate();
    void FireDestroy();
    void FirePaint();

    void Loaded() override;
    // WM_QUERYNEWPALETTE: the controls realise their palettes; Result is non-zero when one had.
    void WndProc(TMessage& message) override;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void ColorChanged() override;
    void TextChanged() override;
    void VisibleChanged() override;
    void BoundsChanged() override;

private:
    void UpdateClientSize();
    // Lays the form out for the screen's resolution from the stored layout.
    void ScaleForTextHeight();
    void UpdateMouseControl(TControl* target);

    std::unique_ptr<WindowSurface> surface_;
    std::unique_ptr<TWindowBackend> backend_;
    // Kept up to date on the UI thread, readable from painters on any thread.
    std::atomic<int> clientWidth_{0};
    std::atomic<int> clientHeight_{0};
    bool resizedByBackend_ = false;
    std::unique_ptr<TCanvas> canvas_;
    mutable std::mutex invalidMutex_;
    TRect invalidArea_;
    // The paint cycle, run when the UI thread's loop is idle.
    UiIdleTask paintTask_;
    bool oldCreateOrder_ = false;
    int pixelsPerInch_;  // the screen's, or the description's until the scaling step
    int textHeight_ = 0;
    // The layout as the description gave it, taken before the first scaling step (null for a
    // form without one).
    struct StoredLayout;
    std::unique_ptr<StoredLayout> storedLayout_;
    bool autoScroll_ = true;
    bool active_ = false;
    TWinControl* activeControl_ = nullptr;
    TControl* captureControl_ = nullptr;
    TControl* mouseControl_ = nullptr;
    TControlObserver* controlObserver_ = nullptr;
    TNotifyEvent onCreate_;
    TNotifyEvent onDestroy_;
    TNotifyEvent onPaint_;
};

class TForm : public TCustomForm {
public:
    ANIMPAD_CLASS_NAME(TForm)
    using TCustomForm::TCustomForm;
};

// Makes a form of class T owned by owner: defaults, description, OnCreate. On failure the
// half-made form is freed and the failure passes on.
template <typename T>
T* MakeForm(TComponent* owner) {
    std::unique_ptr<T> form(new T(owner));
    form->InitFromDescription();
    form->AfterConstruction();
    return form.release();
}
