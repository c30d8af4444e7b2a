#pragma once
// A native control the GTK window can host: the widget to place in the window's fixed layer of
// native children, and where it belongs in the form's client coordinates.

#include <gtk/gtk.h>

#include "platform/gfx/geometry.h"

class IGtkHostedControl {
public:
    virtual ~IGtkHostedControl() = default;
    virtual GtkWidget* HostedWidget() = 0;
    virtual TRect HostedBounds() const = 0;
};
