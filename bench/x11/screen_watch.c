/* Watches a rectangle of the screen and says how long it stood still: the longest time
 * between two changes, and when the changes came. Pointed at the animation area, the
 * longest still time is how long the program's window showed nothing new.
 *
 *   screen_watch X Y WIDTH HEIGHT SECONDS     (on $DISPLAY; prints to stdout)
 *
 * Polls the rectangle every 5 ms; prints the still times longer than 200 ms with their end
 * (seconds from the start) and the longest. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static uint64_t Hash(XImage* image, int width, int height) {
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            hash = (hash ^ (uint64_t)XGetPixel(image, x, y)) * 1099511628211ull;
        }
    }
    return hash;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: screen_watch X Y WIDTH HEIGHT SECONDS\n");
        return 2;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]), width = atoi(argv[3]), height = atoi(argv[4]);
    const double seconds = atof(argv[5]);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "screen_watch: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const double start = Now();
    double lastChange = start, longest = 0, longestEnd = 0;
    uint64_t lastHash = 0;
    int changes = 0;
    while (Now() - start < seconds) {
        XImage* image =
            XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (image == NULL) {
            fprintf(stderr, "screen_watch: the rectangle is off the screen\n");
            return 1;
        }
        const uint64_t hash = Hash(image, width, height);
        XDestroyImage(image);
        const double now = Now();
        if (hash != lastHash) {
            if (changes > 0 && now - lastChange > 0.2) {
                printf("still %.2f s, until %.2f s\n", now - lastChange, now - start);
            }
            if (changes > 0 && now - lastChange > longest) {
                longest = now - lastChange;
                longestEnd = now - start;
            }
            lastHash = hash;
            lastChange = now;
            ++changes;
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    printf("changes %d, longest still %.2f s (until %.2f s), still at the end %.2f s\n", changes,
           longest, longestEnd, Now() - lastChange);
    XCloseDisplay(display);
    return 0;
}
