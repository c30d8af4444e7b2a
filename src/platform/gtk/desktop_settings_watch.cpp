#include "platform/gtk/desktop_settings_watch.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/gtk/ui_thread_check.h"
#include "platform/vcl/application.h"
#include "platform/vcl/desktop_preferences.h"
#include "platform/vcl/font.h"
#include "platform/vcl/ui_callback.h"

namespace {

// The resolution the toolkit renders text at, per logical pixel, becomes the screen's: Large
// Text (120 dpi) scales the window description as a screen of 120 pixels per inch, while a
// device scale alone changes nothing.
int PixelsPerInchOf(GtkSettings* settings) {
    int dpi = 0;  // in 1024ths of a dot per inch; -1 for the toolkit's default of 96
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
    return dpi > 0 ? static_cast<int>(std::lround(dpi / 1024.0)) : 0;
}

bool AnimationsEnabled(GtkSettings* settings) {
    gboolean enabled = TRUE;
    g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
    return enabled != FALSE;
}

void ReadSettings(GtkSettings* settings) {
    SetScreenPixelsPerInch(PixelsPerInchOf(settings));
    SetDesktopAllowsAnimations(AnimationsEnabled(settings));
}

void OnSettingChanged(GtkSettings* settings, GParamSpec*, gpointer) {
    GuardUICallback(Application->MainForm(), [settings] {
        ReadSettings(settings);
        Application->DesktopSettingsChanged();
    });
}

}  // namespace

TDesktopSettingsWatch::TDesktopSettingsWatch() {
    ANIMPAD_REQUIRE_UI_THREAD();
    GtkSettings* settings = gtk_settings_get_default();
    ReadSettings(settings);
    signals_.Connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(OnSettingChanged), nullptr);
    signals_.Connect(settings, "notify::gtk-enable-animations", G_CALLBACK(OnSettingChanged),
                     nullptr);
}

TDesktopSettingsWatch::~TDesktopSettingsWatch() { ANIMPAD_REQUIRE_UI_THREAD(); }
