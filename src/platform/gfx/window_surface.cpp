#include "platform/gfx/window_surface.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <new>

#include "platform/base/exceptions.h"
#include "platform/gfx/dc_internal.h"

namespace {

constexpr ptrdiff_t kBytesPerPixel = 4;

std::vector<uint8_t> WhitePixels(int width, int height) {
    const int64_t bytes = int64_t{width} * height * kBytesPerPixel;
    if (bytes > kMaxBitmapBytes) throw EOutOfMemory(messages::kOutOfMemory);
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    for (size_t i = 0; i < pixels.size(); i += kBytesPerPixel) Store32(&pixels[i], 0xFFFFFF);
    return pixels;
}

}  // namespace

WindowSurface::WindowSurface(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(WhitePixels(width_, height_)) {}

void WindowSurface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::lock_guard lock(mutex_);
    if (width == width_ && height == height_) return;
    // Allocated under the lock so that two resizes cannot both work from the old size.
    std::vector<uint8_t> pixels = WhitePixels(width, height);
    const int keptWidth = std::min(width, width_);
    const int keptHeight = std::min(height, height_);
    for (int y = 0; y < keptHeight && keptWidth > 0; ++y) {
        std::memcpy(&pixels[y * width * kBytesPerPixel], &pixels_[y * width_ * kBytesPerPixel],
                    static_cast<size_t>(keptWidth) * kBytesPerPixel);
    }
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    IntersectRect(dirty_, dirty_, TRect{0, 0, width_, height_});
}

int WindowSurface::Width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int WindowSurface::Height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

PixelView WindowSurface::ViewLocked() {
    return PixelView{pixels_.data(),     width_, height_, width_ * kBytesPerPixel,
                     PixelFormat::Rgb32, {}};
}

WindowSurface::PixelLock::PixelLock(WindowSurface& surface)
    : lock_(surface.mutex_), view_(surface.ViewLocked()) {}

TRect WindowSurface::CopyRect(const TRect& rect, uint8_t* dest, ptrdiff_t destStride) const {
    std::lock_guard lock(mutex_);
    TRect part;
    if (!IntersectRect(part, rect, TRect{0, 0, width_, height_})) return TRect{};
    const ptrdiff_t stride = width_ * kBytesPerPixel;
    for (int y = part.Top; y < part.Bottom; ++y) {
        std::memcpy(dest + (y - rect.Top) * destStride + (part.Left - rect.Left) * kBytesPerPixel,
                    &pixels_[y * stride + part.Left * kBytesPerPixel],
                    static_cast<size_t>(part.Width()) * kBytesPerPixel);
    }
    return part;
}

void WindowSurface::MarkDirty(const TRect& rect) {
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        TRect part;
        if (!IntersectRect(part, rect, TRect{0, 0, width_, height_})) return;
        dirty_ = UnionRect(dirty_, part);
        callback = onPresentNeeded_;
    }
    // Outside the lock: the window layer may take the dirty rectangle right away.
    if (callback) callback();
}

TRect WindowSurface::TakeDirtyRect() {
    std::lock_guard lock(mutex_);
    return std::exchange(dirty_, TRect{});
}

void WindowSurface::SetOnPresentNeeded(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    onPresentNeeded_ = std::move(callback);
}

HDC GetDC(WindowSurface* surface) {
    if (surface == nullptr) return new DeviceContext(DeviceContext::Kind::Screen, nullptr);
    return new DeviceContext(DeviceContext::Kind::Window, surface);
}

int ReleaseDC(WindowSurface* surface, HDC dc) {
    if (dc == nullptr || dc->surface != surface || dc->kind == DeviceContext::Kind::Memory) {
        return 0;
    }
    const TRect touched = dc->touched;
    delete dc;
    if (surface != nullptr && !touched.IsEmpty()) surface->MarkDirty(touched);
    return 1;
}
