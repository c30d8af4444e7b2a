#pragma once
// The retained 32-bit picture of a window's client area, held at the display's resolution.
//
// Units. The surface's size, the rectangles it is told about (MarkDirty, CopyRect) and the one
// it hands out (TakeDirtyRect) are logical: the window's own pixels, those of every control's
// bounds. Its pixels are device pixels: Scale() of them to a logical pixel in each direction,
// so a logical pixel is a Scale() x Scale() block. Window device contexts map every drawing
// call's logical coordinates onto those blocks; text is rasterised into them at the device's
// resolution, pictures are enlarged (device_context.h says how).
//
// Who writes the pixels, and under which lock. Only the graphics layer's drawing functions,
// through a window device context, and only while they hold the surface's mutex for that one
// call (dc_internal.h's SurfaceAccess takes it); nothing else writes them, and nothing keeps
// anything about them beside the pixels. The mutex is the program's innermost lock: nothing is
// taken while it is held (text is shaped and rasterised before it is taken). Any thread may
// draw; the window layer only reads the pixels (CopyRect), on the UI thread.
//
// How the dirty rectangle grows. Each drawing call that writes pixels adds the device pixels it
// wrote to its context's touched area, rounded out to whole logical pixels. When the context is
// released (ReleaseDC), that rectangle, clipped to the surface, is united into the dirty
// rectangle (logical units), and OnPresentNeeded is called on the releasing thread outside the
// lock; the window layer then takes the rectangle (TakeDirtyRect) and copies those pixels out.
// Resize and SetScale leave the dirty rectangle clipped to the new size; the owner repaints
// what they change.

#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/lock_observer.h"

#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/geometry.h"

class WindowSurface {
public:
    // The largest display scale a surface takes; larger requests are held to it.
    static constexpr int kMaxScale = 8;

    explicit WindowSurface(int width = 0, int height = 0, int scale = 1);
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    // Keeps the pixels where old and new size overlap; new pixels are white. Negative sizes
    // count as 0; sizes beyond kMaxBitmapBytes (counted in device pixels) fail with
    // EOutOfMemory and change nothing. Logical units.
    void Resize(int width, int height);
    int Width() const;
    int Height() const;

    // The display's scale: device pixels per logical pixel, 1 to kMaxScale. A new scale keeps
    // the picture, each logical pixel taking the colour its old block showed at its centre,
    // until the owner paints it again; fails as Resize does and then changes nothing.
    void SetScale(int scale);
    int Scale() const;

    // Holds the surface's mutex for its scope and gives the pixels (display format, device
    // pixels, the view's scale the surface's).
    class PixelLock {
    public:
        explicit PixelLock(WindowSurface& surface);
        const PixelView& View() const { return view_; }

    private:
        std::unique_lock<TObservedMutex> lock_;
        PixelView view_;
    };

    // What a lock observer is told for the surface's mutex.
    const void* LockIdentity() const { return &mutex_; }

    // Runs fn(const PixelView&) with the pixels locked and returns its result.
    template <typename Fn>
    decltype(auto) WithPixels(Fn&& fn) {
        PixelLock lock(*this);
        return fn(lock.View());
    }

    // Copies the part of rect (logical) that lies on the surface into dest (B, G, R, X rows of
    // destStride bytes, dest's first row and column being rect's top-left) as a display at a
    // whole scale shows it: rect.Width() * scale device pixels a row. At the surface's own
    // scale these are its pixels as they are; at another (a display whose scale changed before
    // the surface was painted again) each device pixel is the nearest stored one. Returns the
    // part copied, in logical coordinates.
    TRect CopyRect(const TRect& rect, uint8_t* dest, ptrdiff_t destStride, int scale = 1) const;

    // Adds rect (logical, clipped to the surface) to the area waiting to be presented and,
    // when any of it is on the surface, calls OnPresentNeeded.
    void MarkDirty(const TRect& rect);
    // Returns the area waiting to be presented (logical) and clears it.
    TRect TakeDirtyRect();

    // Set by the window layer; may be called on any thread.
    void SetOnPresentNeeded(std::function<void()> callback);

private:
    friend class SurfaceAccess;  // device contexts lock and draw through it
    PixelView ViewLocked();
    // New pixels for a logical size at a scale: the overlap with the current picture kept,
    // resampled by nearest neighbour when the scale changes, the rest white.
    std::vector<uint8_t> Resampled(int width, int height, int scale) const;

    mutable TObservedMutex mutex_;
    int width_ = 0;   // logical
    int height_ = 0;  // logical
    int scale_ = 1;
    std::vector<uint8_t> pixels_;  // (width_ * scale_) x (height_ * scale_), no row padding
    TRect dirty_;                  // logical
    std::function<void()> onPresentNeeded_;
};
