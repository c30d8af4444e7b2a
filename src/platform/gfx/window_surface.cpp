#include "platform/gfx/window_surface.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <new>

#include "platform/base/exceptions.h"
#include "platform/gfx/dc_internal.h"
#include "platform/gfx/text_layout.h"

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

WindowSurface::~WindowSurface() = default;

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
    std::erase_if(textRuns_, [&](const auto& run) {
        TRect kept;
        return !IntersectRect(kept, run->area, TRect{0, 0, width_, height_}) || kept != run->area;
    });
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

namespace {

// Fills the scale x scale block of dest (rows of destStride bytes) that shows pixel (x, y) of a
// picture whose top-left is origin.
void StoreBlock(uint8_t* dest, ptrdiff_t destStride, const TPoint& origin, int x, int y, int scale,
                uint32_t pixel) {
    uint8_t* row = dest + static_cast<ptrdiff_t>(y - origin.Y) * scale * destStride +
                   static_cast<ptrdiff_t>(x - origin.X) * scale * kBytesPerPixel;
    for (int dy = 0; dy < scale; ++dy, row += destStride) {
        for (int dx = 0; dx < scale; ++dx) Store32(row + dx * kBytesPerPixel, pixel);
    }
}

// Draws a kept text at scale times the resolution into dest, a picture of the surface whose
// top-left is origin, within part: the pixels it was drawn over as blocks, then its glyphs.
void DrawTextRun(const TextRun& run, const TRect& part, const TPoint& origin, int scale,
                 uint8_t* dest, ptrdiff_t destStride) {
    TRect shown;
    if (!IntersectRect(shown, run.area, part)) return;
    for (int y = shown.Top; y < shown.Bottom; ++y) {
        const uint8_t* backdrop =
            &run.backdrop[(static_cast<size_t>(y - run.area.Top) * run.area.Width()) *
                          kBytesPerPixel];
        for (int x = shown.Left; x < shown.Right; ++x) {
            StoreBlock(dest, destStride, origin, x, y, scale,
                       Load32(backdrop + (x - run.area.Left) * kBytesPerPixel) & 0xFFFFFFu);
        }
    }
    const TextCoverage coverage = RenderText(run.font, run.text, scale);
    // Device pixels of the shown part, and of the glyphs' box, relative to dest.
    const TRect device{(shown.Left - origin.X) * scale, (shown.Top - origin.Y) * scale,
                       (shown.Right - origin.X) * scale, (shown.Bottom - origin.Y) * scale};
    const TRect glyphs = Bounds((run.origin.X - origin.X) * scale,
                                (run.origin.Y - origin.Y) * scale, coverage.width, coverage.height);
    TRect area;
    if (!IntersectRect(area, device, glyphs)) return;
    for (int y = area.Top; y < area.Bottom; ++y) {
        const uint8_t* cover = &coverage.pixels[(y - glyphs.Top) * coverage.stride];
        uint8_t* pixels = dest + y * destStride;
        for (int x = area.Left; x < area.Right; ++x) {
            const uint32_t alpha = cover[x - glyphs.Left];
            if (alpha == 0) continue;
            const uint32_t under = Load32(pixels + x * kBytesPerPixel);
            uint32_t blended = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t a = under >> shift & 0xFF;
                const uint32_t b = run.color >> shift & 0xFF;
                blended |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
            }
            Store32(pixels + x * kBytesPerPixel, blended);
        }
    }
}

}  // namespace

TRect WindowSurface::CopyRect(const TRect& rect, uint8_t* dest, ptrdiff_t destStride,
                              int scale) const {
    scale = std::max(scale, 1);
    TRect part;
    std::vector<std::shared_ptr<const TextRun>> runs;
    {
        std::lock_guard lock(mutex_);
        if (!IntersectRect(part, rect, TRect{0, 0, width_, height_})) return TRect{};
        const ptrdiff_t stride = width_ * kBytesPerPixel;
        const TPoint origin{rect.Left, rect.Top};
        for (int y = part.Top; y < part.Bottom; ++y) {
            const uint8_t* source = &pixels_[y * stride];
            if (scale == 1) {
                std::memcpy(
                    dest + (y - rect.Top) * destStride + (part.Left - rect.Left) * kBytesPerPixel,
                    source + part.Left * kBytesPerPixel,
                    static_cast<size_t>(part.Width()) * kBytesPerPixel);
                continue;
            }
            // One device row made pixel by pixel, the others of the block copied from it.
            uint8_t* row = dest + static_cast<ptrdiff_t>(y - origin.Y) * scale * destStride +
                           static_cast<ptrdiff_t>(part.Left - origin.X) * scale * kBytesPerPixel;
            uint8_t* out = row;
            for (int x = part.Left; x < part.Right; ++x) {
                const uint32_t pixel = Load32(source + x * kBytesPerPixel) & 0xFFFFFFu;
                for (int dx = 0; dx < scale; ++dx, out += kBytesPerPixel) Store32(out, pixel);
            }
            for (int dy = 1; dy < scale; ++dy) {
                std::memcpy(row + dy * destStride, row, static_cast<size_t>(out - row));
            }
        }
        if (scale == 1) return part;
        for (const auto& run : textRuns_) {
            TRect common;
            if (IntersectRect(common, run->area, part)) runs.push_back(run);
        }
    }
    // Outside the lock, which is the innermost one: rendering text takes the text engine's.
    for (const auto& run : runs) {
        DrawTextRun(*run, part, {rect.Left, rect.Top}, scale, dest, destStride);
    }
    return part;
}

void WindowSurface::ForgetTextLocked(const TRect& area) {
    std::erase_if(textRuns_, [&](const auto& run) {
        TRect common;
        return IntersectRect(common, run->area, area);
    });
}

void WindowSurface::KeepTextLocked(TextRun run) {
    // A bound for a surface that gets text after text and no other drawing: the oldest then
    // shows as the pixels it left, as at scale 1.
    constexpr size_t kMaxTextRuns = 256;
    if (run.area.IsEmpty()) return;
    if (textRuns_.size() == kMaxTextRuns) textRuns_.erase(textRuns_.begin());
    textRuns_.push_back(std::make_shared<const TextRun>(std::move(run)));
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
