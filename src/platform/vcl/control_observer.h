#pragma once
// Hears of the controls on a form as a window system mirrors them outside the form's surface
// (for instance as stand-ins that assistive technology can find and press). All calls come on
// the UI thread.

class TControl;

class TControlObserver {
public:
    virtual ~TControlObserver() = default;

    // control is on the form and was just placed there, or its bounds, visibility, enabled
    // state or caption (or those of a control it lies on) may have changed.
    virtual void ControlChanged(TControl& control) = 0;
    // control is leaving the form (taken off it or being freed): forget it now, it may be gone
    // once this returns.
    virtual void ControlRemoved(TControl& control) = 0;
};
