#pragma once
// The native window of a TWinControl (here: the editor's widget), as the window backend hosts
// it above the form's windowless controls. Made by the control, placed by the form's backend.

#include "platform/gfx/geometry.h"

class TNativeControl {
public:
    virtual ~TNativeControl() = default;

    // Bounds in the form's client (surface) coordinates.
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetFocus() = 0;
    virtual bool Focused() const = 0;
};
