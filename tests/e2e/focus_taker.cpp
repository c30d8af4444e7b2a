// Another X client for the window tests: maps a small window titled "Focus taker" at the
// screen's lower right and gives it the keyboard focus, as a user activating another program's
// window would (the test servers have no window manager to do it). It lives until its server
// goes away.

#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "focus_taker: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), DisplayWidth(display, screen) - 120,
        DisplayHeight(display, screen) - 120, 100, 100, 0, BlackPixel(display, screen),
        WhitePixel(display, screen));
    XStoreName(display, window, "Focus taker");
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
    // Until the server ends, which ends this connection and the program with it.
    for (XEvent event;;) XNextEvent(display, &event);
}
