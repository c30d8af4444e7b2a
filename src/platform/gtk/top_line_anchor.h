#pragma once
// A text view laid out anew by a change of its style (a font grown for Large Text, and back)
// keeps the line at the top of its view there: left to itself the toolkit keeps the scrolled
// distance in pixels, which then shows other lines.

#include <gtk/gtk.h>

#include <functional>

// Runs restyle, then has the view bring the line that was at its top back there once the text
// is laid out again. A view at its very top stays there anyway.
void KeepTopLineInView(GtkTextView* view, const std::function<void()>& restyle);
