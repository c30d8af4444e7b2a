#pragma once
// A direct connection to a test's X server, for what xdotool cannot do there without a window
// manager: list the shown top-level windows by name, and ask a window to close the way a
// window manager's close button does (WM_DELETE_WINDOW).

#include <string>
#include <vector>

namespace e2e {

class XWindows {
public:
    explicit XWindows(const std::string& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    // The viewable top-level windows titled exactly name, in stacking order.
    std::vector<unsigned long> Named(const std::string& name);
    void RequestClose(unsigned long window);

private:
    void* display_;  // Display*, kept out of this header with the rest of Xlib
};

}  // namespace e2e
