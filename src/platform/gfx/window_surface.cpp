#include "platform/gfx/window_surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/gfx/dc_internal.h"

namespace {

constexpr ptrdiff_t kBytesPerPixel = 4;
constexpr uint32_t kWhite = 0xFFFFFF;

// Checks a logical size at a scale before anything is allocated; returns the bytes it takes.
size_t SurfaceBytes(int width, int height, int scale) {
    const int64_t bytes = int64_t{width} * scale * int64_t{height} * scale * kBytesPerPixel;
    if (bytes > kMaxBitmapBytes) throw EOutOfMemory(messages::kOutOfMemory);
    return static_cast<size_t>(bytes);
}

std::vector<uint8_t> WhitePixels(size_t bytes) {
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    for (size_t i = 0; i < pixels.size(); i += kBytesPerPixel) Store32(&pixels[i], kWhite);
    return pixels;
}

// The stored coordinate nearest to the centre of device coordinate i of a display at scale,
// for pixels stored at stored scale: the same nearest-neighbour rule as a stretching blit.
int64_t NearestStored(int64_t i, int scale, int stored) {
    if (scale == stored) return i;
    return (2 * i + 1) * stored / (2 * int64_t{scale});
}

}  // namespace

WindowSurface::WindowSurface(int width, int height, int scale)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      scale_(std::clamp(scale, 1, kMaxScale)),
      pixels_(WhitePixels(SurfaceBytes(width_, height_, scale_))) {}

WindowSurface::~WindowSurface() = default;

std::vector<uint8_t> WindowSurface::Resampled(int width, int height, int scale) const {
    std::vector<uint8_t> pixels = WhitePixels(SurfaceBytes(width, height, scale));
    const int keptWidth = std::min(width, width_) * scale;
    const int keptHeight = std::min(height, height_) * scale;
    const ptrdiff_t stride = ptrdiff_t{width} * scale * kBytesPerPixel;
    const ptrdiff_t oldStride = ptrdiff_t{width_} * scale_ * kBytesPerPixel;
    for (int y = 0; y < keptHeight && keptWidth > 0; ++y) {
        uint8_t* row = &pixels[y * stride];
        const uint8_t* old = &pixels_[NearestStored(y, scale, scale_) * oldStride];
        if (scale == scale_) {
            std::memcpy(row, old, static_cast<size_t>(keptWidth) * kBytesPerPixel);
            continue;
        }
        for (int x = 0; x < keptWidth; ++x) {
            Store32(row + x * kBytesPerPixel,
                    Load32(old + NearestStored(x, scale, scale_) * kBytesPerPixel));
        }
    }
    return pixels;
}

void WindowSurface::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::lock_guard lock(mutex_);
    if (width == width_ && height == height_) return;
    // Made under the lock so that two resizes cannot both work from the old size.
    pixels_ = Resampled(width, height, scale_);
    width_ = width;
    height_ = height;
    IntersectRect(dirty_, dirty_, TRect{0, 0, width_, height_});
}

void WindowSurface::SetScale(int scale) {
    scale = std::clamp(scale, 1, kMaxScale);
    std::lock_guard lock(mutex_);
    if (scale == scale_) return;
    pixels_ = Resampled(width_, height_, scale);
    scale_ = scale;
}

int WindowSurface::Width() const {
    std::lock_guard lock(mutex_);
    return width_;
}

int WindowSurface::Height() const {
    std::lock_guard lock(mutex_);
    return height_;
}

int WindowSurface::Scale() const {
    std::lock_guard lock(mutex_);
    return scale_;
}

PixelView WindowSurface::ViewLocked() {
    return PixelView{pixels_.data(),
                     width_ * scale_,
                     height_ * scale_,
                     ptrdiff_t{width_} * scale_ * kBytesPerPixel,
                     PixelFormat::Rgb32,
                     {},
                     scale_};
}

WindowSurface::PixelLock::PixelLock(WindowSurface& surface)
    : lock_(surface.mutex_), view_(surface.ViewLocked()) {}

TRect WindowSurface::CopyRect(const TRect& rect, uint8_t* dest, ptrdiff_t destStride,
                              int scale) const {
    scale = std::clamp(scale, 1, kMaxScale);
    std::lock_guard lock(mutex_);
    TRect part;
    if (!IntersectRect(part, rect, TRect{0, 0, width_, height_})) return TRect{};
    const ptrdiff_t stride = ptrdiff_t{width_} * scale_ * kBytesPerPixel;
    // The part in device pixels of the display, and where its first one lies in dest.
    const int left = part.Left * scale, right = part.Right * scale;
    const int top = part.Top * scale, bottom = part.Bottom * scale;
    uint8_t* out = dest + static_cast<ptrdiff_t>(part.Top - rect.Top) * scale * destStride +
                   static_cast<ptrdiff_t>(part.Left - rect.Left) * scale * kBytesPerPixel;
    for (int y = top; y < bottom; ++y, out += destStride) {
        const uint8_t* source = &pixels_[NearestStored(y, scale, scale_) * stride];
        if (scale == scale_) {
            std::memcpy(out, source + ptrdiff_t{left} * kBytesPerPixel,
                        static_cast<size_t>(right - left) * kBytesPerPixel);
            continue;
        }
        for (int x = left; x < right; ++x) {
            Store32(out + ptrdiff_t{x - left} * kBytesPerPixel,
                    Load32(source + NearestStored(x, scale, scale_) * kBytesPerPixel));
        }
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
