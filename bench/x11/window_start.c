/* Starts a program and says how long it took, from its exec to its window on the screen: the
 * time from just before the fork to the MapNotify of a top-level window whose title is TITLE.
 * The program is then ended with SIGTERM and waited for.
 *
 *   window_start TITLE TIMEOUT_SECONDS PROGRAM [ARGUMENT...]     (on $DISPLAY)
 *
 * Prints the milliseconds with one decimal; exits 1 when no such window is mapped in time or
 * the program ends first. Without a window manager the window is a child of the root window,
 * so the root's substructure events show it being mapped. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The window's title, from _NET_WM_NAME (UTF-8) or WM_NAME; 0 when it has none or is gone. */
static int TitleIs(Display* display, Window window, const char* title) {
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = NULL;
    int same = 0;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &value) == Success &&
        value != NULL) {
        same = strcmp((const char*)value, title) == 0;
        XFree(value);
        if (same) return 1;
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        same = strcmp(name, title) == 0;
        XFree(name);
    }
    return same;
}

static int IgnoreErrors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0; /* a window that went away while we asked for its title */
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: window_start TITLE TIMEOUT_SECONDS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const char* title = argv[1];
    const double timeout = atof(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "window_start: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = Now();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }

    int found = 0;
    double end = 0;
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    while (!found) {
        while (!found && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && TitleIs(display, event.xmap.window, title)) {
                end = Now();
                found = 1;
            }
        }
        if (found) break;
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "window_start: %s ended before showing its window\n", argv[3]);
            return 1;
        }
        const double left = start + timeout - Now();
        if (left <= 0) break;
        if (poll(&connection, 1, left < 0.05 ? (int)(left * 1000) + 1 : 50) < 0 && errno != EINTR)
            break;
    }
    /* Ended with SIGTERM, and killed when it has not ended a few seconds later. */
    kill(child, SIGTERM);
    for (int waited = 0; waitpid(child, NULL, WNOHANG) != child; ++waited) {
        if (waited == 500) {
            kill(child, SIGKILL);
            waitpid(child, NULL, 0);
            break;
        }
        usleep(10000);
    }
    XCloseDisplay(display);
    if (!found) {
        fprintf(stderr, "window_start: no window \"%s\" within %g s\n", title, timeout);
        return 1;
    }
    printf("%.1f\n", (end - start) * 1000);
    return 0;
}
