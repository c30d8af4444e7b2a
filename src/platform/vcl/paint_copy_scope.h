#pragma once
// Marks a control as being painted as a copy into another surface (csPaintCopy) for a scope:
// a control that draws itself differently as a copy, or not at all, reads the mark while it
// paints.

#include "platform/vcl/control.h"

class TPaintCopyScope {
public:
    // With active false the scope leaves the control's state alone.
    explicit TPaintCopyScope(TControl& control, bool active = true)
        : control_(control), active_(active) {
        if (active_) control_.IncludeControlState(TControlStateFlag::csPaintCopy);
    }
    ~TPaintCopyScope() {
        if (active_) control_.ExcludeControlState(TControlStateFlag::csPaintCopy);
    }
    TPaintCopyScope(const TPaintCopyScope&) = delete;
    TPaintCopyScope& operator=(const TPaintCopyScope&) = delete;

private:
    TControl& control_;
    bool active_;
};
