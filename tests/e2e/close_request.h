#pragma once
// Asking a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
// message. Kept apart from the rest, whose headers Xlib's macros would upset.

#include <string>

namespace e2e {

// False when the display cannot be opened.
bool SendCloseRequest(const std::string& display, unsigned long window);

}  // namespace e2e
