#pragma once
// A direct connection to a test's X server, for what xdotool cannot do there without a window
// manager: list the shown top-level windows by name, and ask a window to close the way a
// window manager's close button does (WM_DELETE_WINDOW); for what it does unreliably: type
// characters that are on no key; and for the window manager and settings daemon some tests
// run: whether one has started, and closing a window through the manager.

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
    // Asks the window manager to close a window (_NET_CLOSE_WINDOW), as a pager or a task bar
    // does; the manager then asks the window itself.
    void AskWindowManagerToClose(unsigned long window);
    // A window's place on the screen and its size, in device pixels. (xdotool counts a window
    // manager's frame twice in the place.)
    struct Placement {
        int x, y, width, height;
    };
    Placement Geometry(unsigned long window);
    // Whether some client owns the selection (a window manager owns WM_S0).
    bool SelectionOwned(const std::string& selection);
    // Puts each character (a Unicode code point) that is on no key yet on a key of its own, for
    // good. xdotool would bind it to a spare key for the moment of its key press only, and a
    // program that reads the keyboard map after the press reads the next character's binding.
    void PutOnKeys(const std::u32string& characters);

private:
    void* display_;  // Display*, kept out of this header with the rest of Xlib
};

}  // namespace e2e
