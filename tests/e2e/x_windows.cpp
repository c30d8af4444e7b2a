#include "e2e/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

namespace {

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// The window's title as GTK sets it: _NET_WM_NAME (UTF-8), else the classic WM_NAME.
std::string Title(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &value) == Success &&
        value != nullptr) {
        title.assign(reinterpret_cast<char*>(value), count);
        XFree(value);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// A 32-bit client message about window, sent to target with the given event mask.
void SendClientMessage(Display* display, Window target, Window window, const char* type,
                       long first, long second, long mask) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, target, False, mask, &event);
    XFlush(display);
}

}  // namespace

XWindows::XWindows(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
}

XWindows::~XWindows() { XCloseDisplay(AsDisplay(display_)); }

std::vector<unsigned long> XWindows::Named(const std::string& name) {
    Display* display = AsDisplay(display_);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> found;
    // A window that goes away while it is looked at must not end the test with an X error.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
            if (attributes.map_state != IsViewable) continue;
            if (Title(display, children[i]) == name) found.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

void XWindows::RequestClose(unsigned long window) {
    Display* display = AsDisplay(display_);
    SendClientMessage(display, window, window, "WM_PROTOCOLS",
                      static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)),
                      CurrentTime, NoEventMask);
}

void XWindows::AskWindowManagerToClose(unsigned long window) {
    Display* display = AsDisplay(display_);
    // From a pager (source 2): the user's own request.
    SendClientMessage(display, DefaultRootWindow(display), window, "_NET_CLOSE_WINDOW",
                      CurrentTime, 2, SubstructureRedirectMask | SubstructureNotifyMask);
}

XWindows::Placement XWindows::Geometry(unsigned long window) {
    Display* display = AsDisplay(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        throw std::runtime_error("no window " + std::to_string(window));
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

bool XWindows::SelectionOwned(const std::string& selection) {
    Display* display = AsDisplay(display_);
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

void XWindows::PutOnKeys(const std::u32string& characters) {
    Display* display = AsDisplay(display_);
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    int perKey = 0;
    KeySym* map =
        XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perKey);
    if (map == nullptr) throw std::runtime_error("no keyboard map");
    std::vector<int> spareKeys;
    for (int code = first; code <= last; ++code) {
        const KeySym* symbols = map + static_cast<size_t>(code - first) * perKey;
        bool spare = true;
        for (int i = 0; i < perKey; ++i) spare = spare && symbols[i] == NoSymbol;
        if (spare) spareKeys.push_back(code);
    }
    XFree(map);

    for (const char32_t c : characters) {
        // Latin-1 keeps its own code as key symbol; the rest of Unicode lies above 0x1000000.
        KeySym symbol = c < 0x100 ? c : 0x1000000 | c;
        if (XKeysymToKeycode(display, symbol) != 0) continue;
        if (spareKeys.empty()) throw std::runtime_error("no spare key for a character");
        KeySym symbols[] = {symbol, symbol};  // unshifted and shifted
        XChangeKeyboardMapping(display, spareKeys.back(), 2, symbols, 1);
        spareKeys.pop_back();
        XSync(display, False);
    }
}

}  // namespace e2e
