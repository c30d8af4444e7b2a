/* Reads the CLIPBOARD selection as UTF8_STRING the way an X11 program does, following the
 * INCR protocol for large transfers, and says what happened: how many bytes arrived, in how
 * many pieces, how long it took, or where the owner stopped answering.
 *
 *   selection_reader [SECONDS]      (on $DISPLAY; the text goes to stdout, the account to stderr)
 */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Waits for an event of the given type on the window until the deadline; 0 when none came. */
static int WaitFor(Display* display, Window window, int type, XEvent* event, double deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, event)) return 1;
        const double left = deadline - Now();
        if (left <= 0) return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        struct timeval pause = {(time_t)left, (suseconds_t)((left - (time_t)left) * 1e6)};
        select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &pause);
    }
}

/* Reads the whole property and deletes it, writing what it holds to stdout unless it is the
 * announcement of an INCR transfer; returns the number of bytes, -1 when it is gone. */
static long TakeProperty(Display* display, Window window, Atom property, Atom incr, Atom* type) {
    Atom actualType;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType,
                           &actualType, &format, &items, &after, &data) != Success) {
        return -1;
    }
    *type = actualType;
    const long bytes = (long)items * (format / 8);
    if (actualType != None && actualType != incr && data != NULL && bytes > 0) {
        fwrite(data, 1, (size_t)bytes, stdout);
    }
    if (data != NULL) XFree(data);
    return actualType == None ? -1 : bytes;
}

/* Reads the clipboard as text, waiting at most seconds; 0 when the whole text arrived. */
static int ReadClipboard(Display* display, double seconds) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom property = XInternAtom(display, "SELECTION_READER", False);
    fprintf(stderr, "selection_reader: the server takes requests of up to %ld bytes\n",
            XExtendedMaxRequestSize(display) != 0 ? XExtendedMaxRequestSize(display) * 4
                                                  : XMaxRequestSize(display) * 4);

    const double start = Now(), deadline = start + seconds;
    XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
    XEvent event;
    if (!WaitFor(display, window, SelectionNotify, &event, deadline)) {
        fprintf(stderr, "selection_reader: no answer from the owner in %.0f s\n", seconds);
        return 1;
    }
    if (event.xselection.property == None) {
        fprintf(stderr, "selection_reader: the owner refused (no text)\n");
        return 1;
    }
    Atom type;
    long total = TakeProperty(display, window, property, incr, &type);
    if (type != incr) {
        fprintf(stderr, "selection_reader: %ld bytes at once in %.2f s\n", total, Now() - start);
        return total >= 0 ? 0 : 1;
    }
    /* INCR: the owner puts one piece after another into the property, each after we deleted
     * the one before; an empty piece ends the transfer. */
    total = 0;
    long pieces = 0;
    for (;;) {
        if (!WaitFor(display, window, PropertyNotify, &event, deadline)) {
            fprintf(stderr,
                    "selection_reader: INCR stalled after %ld bytes in %ld pieces (%.2f s)\n",
                    total, pieces, Now() - start);
            return 1;
        }
        if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
        const long bytes = TakeProperty(display, window, property, incr, &type);
        if (bytes == 0) break;
        if (bytes > 0) {
            total += bytes;
            ++pieces;
        }
    }
    fprintf(stderr, "selection_reader: %ld bytes in %ld INCR pieces in %.2f s\n", total, pieces,
            Now() - start);
    return 0;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 30;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "selection_reader: no display\n");
        return 1;
    }
    const int status = ReadClipboard(display, seconds);
    /* Closed, so that a leak checker running the tests sees nothing left over. */
    XCloseDisplay(display);
    return status;
}
