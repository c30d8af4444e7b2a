#pragma once
// The error box: a modal window with the error icon, the given caption and text, and an OK
// button. Returns when the user has closed it; the UI thread's loop keeps running meanwhile.

#include <string>

namespace Gtk {
class Window;
}

void RunErrorBox(Gtk::Window* owner, const std::string& caption, const std::string& text);
