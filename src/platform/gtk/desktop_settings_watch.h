#pragma once
// Follows the desktop's settings the program honours while it runs, as the toolkit hands them
// on: the font resolution (Large Text: XSETTINGS Xft/DPI on X11, GSettings text-scaling-factor
// on Wayland, both the toolkit's gtk-xft-dpi) and whether animations may play (Gtk/
// EnableAnimations or GSettings enable-animations, the toolkit's gtk-enable-animations). Read
// at start into the component layer's settings; a later change updates them and tells the
// application, on the UI thread.

#include "platform/gtk/gobject_holders.h"

class TDesktopSettingsWatch {
public:
    // Reads the settings now and watches them from here on.
    TDesktopSettingsWatch();
    ~TDesktopSettingsWatch();
    TDesktopSettingsWatch(const TDesktopSettingsWatch&) = delete;
    TDesktopSettingsWatch& operator=(const TDesktopSettingsWatch&) = delete;

private:
    TSignalConnections signals_;
};
