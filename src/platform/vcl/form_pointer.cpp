#include "platform/vcl/form.h"

// Pointer input of a form: which windowless control is under the pointer, which one holds the
// capture, and the enter, leave, move, press and release each of them hears.

#include "platform/vcl/ui_callback.h"

void TCustomForm::SetCaptureControl(TControl* control) { captureControl_ = control; }

TControl* TCustomForm::ControlAtPos(int x, int y) const {
    const TWinControl* parent = this;
    TPoint point{x, y};
    TControl* found = nullptr;
    for (;;) {
        TControl* hit = nullptr;
        for (int i = parent->ControlCount() - 1; i >= 0; --i) {
            TControl* control = parent->Controls(i);
            if (!control->Visible() || !control->Enabled()) continue;
            if (!PtInRect(control->BoundsRect(), point)) continue;
            // A native window takes its own input; what lies beneath it never sees the pointer.
            const auto* windowed = dynamic_cast<const TWinControl*>(control);
            if (windowed != nullptr && windowed->NativeControl() != nullptr) return nullptr;
            hit = control;
            break;
        }
        if (hit == nullptr) return found;
        found = hit;
        const auto* windowed = dynamic_cast<const TWinControl*>(hit);
        if (windowed == nullptr) return found;
        const TPoint origin = windowed->ClientOrigin();
        point.X -= origin.X;
        point.Y -= origin.Y;
        parent = windowed;
    }
}

void TCustomForm::UpdateMouseControl(TControl* target) {
    // While a control holds the capture, only it hears of the pointer coming and going.
    if (captureControl_ != nullptr && target != captureControl_) target = nullptr;
    if (target == mouseControl_) return;
    TControl* old = mouseControl_;
    mouseControl_ = target;
    if (old != nullptr) old->MouseLeave();
    if (target != nullptr && mouseControl_ == target) target->MouseEnter();
}

void TCustomForm::PointerMove(TShiftState shift, int x, int y) {
    GuardUICallback(this, [&] {
        UpdateMouseControl(ControlAtPos(x, y));
        TControl* target = captureControl_ != nullptr ? captureControl_ : ControlAtPos(x, y);
        if (target == nullptr) return;
        const TPoint origin = ControlOriginInForm(target);
        target->DispatchMouseMove(shift, x - origin.X, y - origin.Y);
    });
}

void TCustomForm::PointerPress(TMouseButton button, TShiftState shift, int x, int y,
                               bool doubleClick) {
    GuardUICallback(this, [&] {
        UpdateMouseControl(ControlAtPos(x, y));
        TControl* target = captureControl_ != nullptr ? captureControl_ : ControlAtPos(x, y);
        if (target == nullptr) return;
        const TPoint origin = ControlOriginInForm(target);
        target->DispatchMouseDown(button, shift, x - origin.X, y - origin.Y, doubleClick);
    });
}

void TCustomForm::PointerRelease(TMouseButton button, TShiftState shift, int x, int y) {
    GuardUICallback(this, [&] {
        TControl* target = captureControl_ != nullptr ? captureControl_ : ControlAtPos(x, y);
        if (target != nullptr) {
            const TPoint origin = ControlOriginInForm(target);
            target->DispatchMouseUp(button, shift, x - origin.X, y - origin.Y);
        }
        UpdateMouseControl(ControlAtPos(x, y));
    });
}

void TCustomForm::PointerLeave() {
    GuardUICallback(this, [this] { UpdateMouseControl(nullptr); });
}
