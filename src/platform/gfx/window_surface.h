#pragma once
// The retained 32-bit picture of a window's client area.
//
// Any thread may draw on it through a window device context; the surface's mutex is held only
// while pixels are written or copied (it is the innermost lock of the program). When a window
// context is released, the rectangle it drew on is added to the area waiting to be presented
// and OnPresentNeeded is called on the releasing thread, outside the lock; the window layer
// then takes the rectangle (TakeDirtyRect) and shows those pixels.
//
// Text drawn on the surface is kept beside the pixels, with the pixels it was drawn over, until
// something else is drawn there; a display at a whole scale above 1 shows the pixels as blocks
// and that text again at its own resolution.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/lock_observer.h"

#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/geometry.h"

struct TextRun;

class WindowSurface {
public:
    explicit WindowSurface(int width = 0, int height = 0);
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    // Keeps the pixels where old and new size overlap; new pixels are white. Negative sizes
    // count as 0; sizes beyond kMaxBitmapBytes fail with EOutOfMemory and change nothing.
    void Resize(int width, int height);
    int Width() const;
    int Height() const;

    // Holds the surface's mutex for its scope and gives the pixels (display format).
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

    // Copies the part of rect that lies on the surface into dest (B, G, R, X rows of
    // destStride bytes, dest's first row and column being rect's top-left) as a display at a
    // whole scale shows it: each pixel a scale x scale block, and the text kept on the surface
    // drawn again at that resolution over what it was drawn on. Returns the part copied, in
    // surface coordinates.
    TRect CopyRect(const TRect& rect, uint8_t* dest, ptrdiff_t destStride, int scale = 1) const;

    // Adds rect (clipped to the surface) to the area waiting to be presented and, when any of
    // it is on the surface, calls OnPresentNeeded.
    void MarkDirty(const TRect& rect);
    // Returns the area waiting to be presented and clears it.
    TRect TakeDirtyRect();

    // Set by the window layer; may be called on any thread.
    void SetOnPresentNeeded(std::function<void()> callback);

private:
    friend class SurfaceAccess;  // device contexts lock and draw through it
    friend class DeviceContext;  // and keep their text on it
    PixelView ViewLocked();
    // Drawing on area, under the lock: the text kept there is gone from the pixels.
    void ForgetTextLocked(const TRect& area);
    void KeepTextLocked(TextRun run);

    mutable TObservedMutex mutex_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
    TRect dirty_;
    // Never overlapping; shared with copies in progress.
    std::vector<std::shared_ptr<const TextRun>> textRuns_;
    std::function<void()> onPresentNeeded_;
};

// A window context on surface (any thread), or with a null surface the screen's context, which
// only tells the display format (for CreateCompatibleBitmap and CreateCompatibleDC).
HDC GetDC(WindowSurface* surface);
// Releases a context from GetDC; for a window context this marks what it drew for presenting.
// Returns 1 when released, 0 when dc was not a context of surface.
int ReleaseDC(WindowSurface* surface, HDC dc);

// GetDC for the scope.
class WindowDC {
public:
    explicit WindowDC(WindowSurface* surface) : surface_(surface), dc_(GetDC(surface)) {}
    ~WindowDC() { ReleaseDC(surface_, dc_); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    WindowSurface* surface_;
    HDC dc_;
};
