#pragma once
// What the component layer asks of the window system. The GTK backend implements these; tests
// run without any (a form then keeps its surface to itself and the error box writes to stderr)
// or with fakes that record the calls. All calls come on the UI thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/geometry.h"

class TCustomForm;
class TNativeControl;

// Sizes of the window frame around the client area.
struct TFrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The frame the stored outer sizes were laid out for: 4-pixel borders and a 30-pixel caption,
// so a 382 x 318 window has a 374 x 284 client area. Whatever frame the window manager really
// draws, the client area is the stored outer size less this one.
inline constexpr TFrameExtents kLayoutFrame{4, 30, 4, 4};

// The native window of one form. Made hidden; the form tells it everything it should show.
class TWindowBackend {
public:
    virtual ~TWindowBackend() = default;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // Outer position and size on the screen, frame included.
    virtual void SetBounds(const TRect& outer) = 0;
    // The frame the window system puts around the client area.
    virtual TFrameExtents FrameExtents() const { return kLayoutFrame; }
    // The extent of the form's surface changed (scroll range: the controls' extent or the
    // client size, whichever is larger).
    virtual void SurfaceResized(int width, int height) = 0;
    // What the form's surface calls, on ANY thread, when parts of it wait to be shown: the
    // backend moves to the UI thread, takes them with the surface's TakeDirtyRect and copies them
    // to the screen. Each caller holds its own copy of it while it runs, which may be after the
    // window has gone; so it owns whatever it reaches, and does nothing once the window is gone.
    virtual std::function<void()> PresentRequest() = 0;
    // Hosts a native child control above the windowless controls.
    virtual void AttachChild(TNativeControl& child) = 0;
    virtual void DetachChild(TNativeControl& child) = 0;
    // The form itself (no native child) takes the keyboard focus.
    virtual void FocusForm() = 0;
};

class TBackend {
public:
    virtual ~TBackend() = default;

    virtual std::unique_ptr<TWindowBackend> CreateWindow(TCustomForm& form) = 0;
    // A modal message box with the error icon.
    virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
    // The same box owned by no window: the program's windows stay usable, and closable, while
    // it is open. Returns when it is closed, or when the application terminates.
    virtual void ShowUnownedErrorBox(const std::string& caption, const std::string& text) {
        ShowErrorBox(caption, text);
    }
};

// The backend used from now on (null: none). The caller keeps ownership.
void SetBackend(TBackend* backend);
TBackend* Backend();
