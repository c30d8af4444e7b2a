#pragma once
// Windowless controls: no native window of their own; the parent paints them in z-order onto
// its surface, each with its origin at its top-left corner and clipped to its bounds.

#include <memory>
#include <string>

#include "platform/vcl/control.h"

class TCanvas;

// What assistive technology is told a windowless control is (native controls speak for
// themselves). arNone: nothing a user needs to find.
enum class TAccessibleRole : uint8_t { arNone, arButton, arImage };

class TGraphicControl : public TControl {
public:
    ANIMPAD_CLASS_NAME(TGraphicControl)

    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;

    // Bound to the paint message's context for the length of a paint, unbound otherwise. Its
    // lock serialises painters from different threads.
    TCanvas* Canvas() const { return canvas_.get(); }

    // Binds the canvas to the message's context (under the canvas lock), calls Paint and
    // unbinds it again on every path. A null context paints nothing. The canvas keeps the font
    // Paint gave it: paints may come from other threads, which must not read the control's
    // font while the UI thread changes it.
    void WMPaint(TPaintMessage& message) override;

    // Its name is its caption; the description says what it shows when the name does not.
    virtual TAccessibleRole AccessibleRole() const { return TAccessibleRole::arNone; }
    virtual std::string AccessibleDescription() const { return {}; }

protected:
    // Draws the control on Canvas(), (0, 0) being its top-left corner.
    virtual void Paint() {}

private:
    std::unique_ptr<TCanvas> canvas_;
};
