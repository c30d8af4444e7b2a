#pragma once
// The error box: a window with the error icon, the given caption and text, and an OK button;
// modal (the program's other windows wait for it) unless told otherwise. Returns when the user
// has closed it, or when abandon() holds (checked each time the loop wakes up); the UI thread's
// loop keeps running meanwhile.

#include <gtk/gtk.h>

#include <functional>
#include <string>

void RunErrorBox(GtkWindow* owner, const std::string& caption, const std::string& text,
                 bool modal = true, const std::function<bool()>& abandon = {});
