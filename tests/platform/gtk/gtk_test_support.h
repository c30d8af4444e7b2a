#pragma once
// GTK for tests: a private Xvfb for each test program, the toolkit initialised once per test
// program, and a way to let the main loop run until something has happened.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

#include "platform/gtk/font_setup.h"
#include "platform/gtk/renderer_choice.h"
#include "platform/gtk/xvfb_display.h"
#include "platform/vcl/ui_thread.h"

inline void InitGtkForTests() {
    static const bool initialised = [] {
        // The thread that brings the toolkit up is the one that may call it; choosing the
        // renderer already asks the toolkit its version.
        MarkUIThread();
        // A server of the test program's own, whatever DISPLAY says: test programs running at
        // the same time on one server (ctest -j) take the clipboard and the selections from
        // each other, and the toolkit of the one that ends first loses what it was fetching
        // for them (LeakSanitizer saw it).
        test_display::UsePrivateDisplay();
        g_setenv("GDK_BACKEND", "x11", FALSE);
        ChooseCairoRenderer();  // as the program does
        // Accessibility kept in the process: otherwise the toolkit asks the session bus for the
        // accessibility bus, and without a session it starts both on the display, where they
        // outlive the test and every later program on that display finds them.
        g_setenv("GTK_A11Y", "test", FALSE);
        InstallFontSubstitutes();  // as the program does, before the toolkit opens fonts
        gtk_init();
        return true;
    }();
    (void)initialised;
}

// A base for fixtures whose members are widgets: the toolkit is up before they are built.
struct GtkTestInit {
    GtkTestInit() { InitGtkForTests(); }
};

// Iterates the default main context until done() holds or the timeout has passed.
inline bool PumpGtkUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}
