#pragma once
// Workaround for two faults of GTK 4.8's layout around a text view in a scrolled window.
//
// A change the view shows (its text, caret, tags or scrolled position) made while a frame is
// under way (input is handled in the frame's first phase, a smooth scroll moves in its update
// phase) is measured only while the view draws itself; the scroll bar's range then changes
// after the scroll bar was laid out, and the toolkit is asked to draw a part of it that has no
// size. So every such change asks for a layout in the coming frame's layout phase.
//
// Asking the view alone is not enough: a widget asked for a layout while its parent was being
// laid out can be left marked as waiting for one with nothing above it scheduled. The request
// then stops at that mark, no layout comes, and the next frame paints a view without an
// allocation. Asking on every widget up to the window always reaches the window.

#include <gtk/gtk.h>

#include "platform/gtk/gobject_holders.h"

// Connects, on behalf of the holder of `signals`, what keeps `view` laid out after each change
// it shows.
void RelayoutOnEveryChange(GtkTextView* view, TSignalConnections& signals);
