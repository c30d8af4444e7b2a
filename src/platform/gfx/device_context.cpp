#include "platform/gfx/device_context.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/gfx/dc_internal.h"
#include "platform/gfx/window_surface.h"

// ---- Window and screen contexts ----------------------------------------------------------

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

// ---- Pixel access --------------------------------------------------------------------------

SurfaceAccess::SurfaceAccess(DeviceContext& target, DeviceContext* source) {
    auto windowSurface = [](const DeviceContext* dc) -> WindowSurface* {
        return dc != nullptr && dc->kind == DeviceContext::Kind::Window ? dc->surface : nullptr;
    };
    WindowSurface* first = windowSurface(&target);
    WindowSurface* second = windowSurface(source);
    if (first != nullptr && second != nullptr && first != second) {
        firstLock_ = std::unique_lock(first->mutex_, std::defer_lock);
        secondLock_ = std::unique_lock(second->mutex_, std::defer_lock);
        std::lock(firstLock_, secondLock_);
    } else if (first != nullptr || second != nullptr) {
        firstLock_ = std::unique_lock((first != nullptr ? first : second)->mutex_);
    }
    target_ = ViewOf(target);
    if (source != nullptr) source_ = ViewOf(*source);
    sameSurface_ = source != nullptr && target_.bits != nullptr && target_.bits == source_.bits;
}

PixelView SurfaceAccess::ViewOf(DeviceContext& dc) {
    switch (dc.kind) {
    case DeviceContext::Kind::Memory:
        if (dc.state.bitmap != nullptr) return dc.state.bitmap->View();
        break;
    case DeviceContext::Kind::Window:
        return dc.surface->ViewLocked();
    case DeviceContext::Kind::Screen:
        break;
    }
    return PixelView{};
}

namespace {

// Rounds towards minus infinity, as block edges do for negative coordinates.
int64_t FloorDivide(int64_t value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

TRect ScaleRect(const TRect& rect, int scale) {
    return {ClampToInt(int64_t{rect.Left} * scale), ClampToInt(int64_t{rect.Top} * scale),
            ClampToInt(int64_t{rect.Right} * scale), ClampToInt(int64_t{rect.Bottom} * scale)};
}

TRect UnscaleRect(const TRect& device, int scale) {
    if (scale == 1) return device;
    return {ClampToInt(FloorDivide(device.Left, scale)), ClampToInt(FloorDivide(device.Top, scale)),
            ClampToInt(-FloorDivide(-int64_t{device.Right}, scale)),
            ClampToInt(-FloorDivide(-int64_t{device.Bottom}, scale))};
}

void DeviceContext::Touch(const TRect& deviceArea, const PixelView& view) {
    if (kind != Kind::Window || deviceArea.IsEmpty()) return;
    touched = UnionRect(touched, UnscaleRect(deviceArea, view.scale));
}

uint32_t DisplayOfValue(const PixelView& view, uint32_t value) {
    switch (view.format) {
    case PixelFormat::Monochrome:
        return value ? 0xFFFFFFu : 0u;
    case PixelFormat::Indexed1:
    case PixelFormat::Indexed4:
    case PixelFormat::Indexed8:
        return value < view.colorTable.size() ? view.colorTable[value] & 0xFFFFFFu : 0u;
    case PixelFormat::Rgb32:
        return value & 0xFFFFFFu;
    }
    return 0;
}

uint32_t NearestValue(PixelFormat format, std::span<const uint32_t> colorTable, uint32_t display) {
    const int red = display >> 16 & 0xFF;
    const int green = display >> 8 & 0xFF;
    const int blue = display & 0xFF;
    switch (format) {
    case PixelFormat::Monochrome:
        // Brightness by the usual luma weights, white from half upwards.
        return red * 299 + green * 587 + blue * 114 >= 128 * 1000 ? 1u : 0u;
    case PixelFormat::Indexed1:
    case PixelFormat::Indexed4:
    case PixelFormat::Indexed8: {
        uint32_t best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        for (size_t i = 0; i < colorTable.size(); ++i) {
            const int dr = red - static_cast<int>(colorTable[i] >> 16 & 0xFF);
            const int dg = green - static_cast<int>(colorTable[i] >> 8 & 0xFF);
            const int db = blue - static_cast<int>(colorTable[i] & 0xFF);
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<uint32_t>(i);
                if (distance == 0) break;
            }
        }
        return best;
    }
    case PixelFormat::Rgb32:
        return display & 0xFFFFFFu;
    }
    return 0;
}

uint32_t NearestValue(const PixelView& view, uint32_t display) {
    return NearestValue(view.format, view.colorTable, display);
}

// ---- Memory contexts and bitmaps -----------------------------------------------------------

HDC CreateCompatibleDC(HDC compatibleWith) {
    auto dc = std::make_unique<DeviceContext>(DeviceContext::Kind::Memory, nullptr);
    dc->state.bitmap =
        CreateScaledBitmap(PixelFormat::Monochrome, 1, 1, GetDCScale(compatibleWith));
    return dc.release();
}

bool DeleteDC(HDC dc) {
    if (dc == nullptr || dc->kind == DeviceContext::Kind::Window) return false;
    delete dc;
    return true;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    if (dc == nullptr || bitmap == nullptr || dc->kind != DeviceContext::Kind::Memory) {
        return nullptr;
    }
    return std::exchange(dc->state.bitmap, std::move(bitmap));
}

HBITMAP GetCurrentBitmap(HDC dc) { return dc != nullptr ? dc->state.bitmap : nullptr; }

TSize GetDCSurfaceSize(HDC dc) {
    if (dc == nullptr) return {};
    switch (dc->kind) {
    case DeviceContext::Kind::Memory: {
        const GdiBitmap& bitmap = *dc->state.bitmap;
        return {bitmap.Width() / bitmap.Scale(), bitmap.Height() / bitmap.Scale()};
    }
    case DeviceContext::Kind::Window:
        return {dc->surface->Width(), dc->surface->Height()};
    case DeviceContext::Kind::Screen:
        break;
    }
    return {};
}

int GetDCScale(HDC dc) {
    if (dc == nullptr) return 1;
    switch (dc->kind) {
    case DeviceContext::Kind::Memory:
        return dc->state.bitmap->Scale();
    case DeviceContext::Kind::Window:
        return dc->surface->Scale();
    case DeviceContext::Kind::Screen:
        break;
    }
    return 1;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    const bool monochrome = dc != nullptr && dc->state.bitmap != nullptr &&
                            dc->state.bitmap->Format() == PixelFormat::Monochrome;
    return CreateScaledBitmap(monochrome ? PixelFormat::Monochrome : PixelFormat::Rgb32, width,
                              height, GetDCScale(dc));
}

// ---- State ---------------------------------------------------------------------------------

bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* previous) {
    if (dc == nullptr) return false;
    if (previous != nullptr) *previous = dc->state.origin;
    dc->state.origin = {x, y};
    return true;
}

bool OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* previous) {
    if (dc == nullptr) return false;
    if (previous != nullptr) *previous = dc->state.origin;
    dc->state.origin.X += dx;
    dc->state.origin.Y += dy;
    return true;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return RGN_ERROR;
    TRect clip = dc->ToSurface(Rect(left, top, right, bottom));
    if (dc->state.clipped) IntersectRect(clip, clip, dc->state.clip);
    if (clip.IsEmpty()) clip = TRect{};
    dc->state.clip = clip;
    dc->state.clipped = true;
    return clip.IsEmpty() ? NULLREGION : SIMPLEREGION;
}

int RemoveClipRect(HDC dc) {
    if (dc == nullptr) return RGN_ERROR;
    dc->state.clipped = false;
    dc->state.clip = TRect{};
    return SIMPLEREGION;
}

int GetClipBox(HDC dc, TRect* box) {
    if (dc == nullptr || box == nullptr) return RGN_ERROR;
    const TSize size = GetDCSurfaceSize(dc);
    TRect area{0, 0, size.cx, size.cy};
    if (dc->state.clipped) IntersectRect(area, area, dc->state.clip);
    if (area.IsEmpty()) {
        *box = TRect{};
        return NULLREGION;
    }
    *box = OffsetRect(area, -dc->state.origin.X, -dc->state.origin.Y);
    return SIMPLEREGION;
}

int SaveDC(HDC dc) {
    if (dc == nullptr) return 0;
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDC dc, int level) {
    if (dc == nullptr) return false;
    const int depth = static_cast<int>(dc->saved.size());
    const int target = level < 0 ? depth + level + 1 : level;
    if (target < 1 || target > depth) return false;
    dc->state = std::move(dc->saved[target - 1]);
    dc->saved.resize(target - 1);
    return true;
}

TColor SetTextColor(HDC dc, TColor color) {
    return dc != nullptr ? std::exchange(dc->state.textColor, color) : CLR_INVALID;
}
TColor GetTextColor(HDC dc) { return dc != nullptr ? dc->state.textColor : CLR_INVALID; }
TColor SetBkColor(HDC dc, TColor color) {
    return dc != nullptr ? std::exchange(dc->state.bkColor, color) : CLR_INVALID;
}
TColor GetBkColor(HDC dc) { return dc != nullptr ? dc->state.bkColor : CLR_INVALID; }
TColor SetDCBrushColor(HDC dc, TColor color) {
    return dc != nullptr ? std::exchange(dc->state.brushColor, color) : CLR_INVALID;
}

int SetStretchBltMode(HDC dc, int mode) {
    if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(dc->state.stretchMode, mode);
}
int GetStretchBltMode(HDC dc) { return dc != nullptr ? dc->state.stretchMode : 0; }

int SetMapMode(HDC dc, int mode) {
    if (dc == nullptr || mode != MM_TEXT) return 0;
    return std::exchange(dc->state.mapMode, mode);
}
int GetMapMode(HDC dc) { return dc != nullptr ? dc->state.mapMode : 0; }

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
    if (dc == nullptr) return nullptr;
    return std::exchange(dc->state.palette, std::move(palette));
}

unsigned RealizePalette(HDC) { return 0; }

TColor GetNearestColor(HDC dc, TColor color) {
    if (dc == nullptr) return CLR_INVALID;
    const uint32_t display = PixelFromColor(ColorToRGB(color));
    const HBITMAP& bitmap = dc->state.bitmap;
    if (bitmap == nullptr || bitmap->Format() == PixelFormat::Rgb32) return ColorFromPixel(display);
    const PixelView view = bitmap->View();
    return ColorFromPixel(DisplayOfValue(view, NearestValue(view, display)));
}

// ---- Drawing -------------------------------------------------------------------------------

namespace {

// Fills the device pixels of area (already clipped) with a stored value.
void FillArea(const PixelView& view, const TRect& area, uint32_t value) {
    for (int y = area.Top; y < area.Bottom; ++y) {
        uint8_t* row = view.Row(y);
        if (view.format == PixelFormat::Rgb32) {
            for (int x = area.Left; x < area.Right; ++x) Store32(row + 4 * x, value);
        } else {
            for (int x = area.Left; x < area.Right; ++x) WriteValue(view.format, row, x, value);
        }
    }
}

}  // namespace

TColor GetPixel(HDC dc, int x, int y) {
    if (dc == nullptr) return CLR_INVALID;
    SurfaceAccess access(*dc);
    const PixelView& view = access.Target();
    // The centre of the block, where nearest-neighbour sampling reads it.
    const int64_t half = view.scale / 2;
    const int64_t deviceX = (int64_t{x} + dc->state.origin.X) * view.scale + half;
    const int64_t deviceY = (int64_t{y} + dc->state.origin.Y) * view.scale + half;
    const TRect area = dc->DrawableArea(view);
    if (deviceX < area.Left || deviceX >= area.Right || deviceY < area.Top ||
        deviceY >= area.Bottom) {
        return CLR_INVALID;
    }
    const int column = static_cast<int>(deviceX);
    return ColorFromPixel(
        DisplayOfValue(view, ReadValue(view.format, view.Row(static_cast<int>(deviceY)), column)));
}

TColor SetPixel(HDC dc, int x, int y, TColor color) {
    if (dc == nullptr) return CLR_INVALID;
    SurfaceAccess access(*dc);
    const PixelView& view = access.Target();
    TRect block;
    if (!IntersectRect(block, dc->ToDevice(Bounds(x, y, 1, 1), view), dc->DrawableArea(view))) {
        return CLR_INVALID;
    }
    const uint32_t value = NearestValue(view, PixelFromColor(ColorToRGB(color)));
    FillArea(view, block, value);
    dc->Touch(block, view);
    return ColorFromPixel(DisplayOfValue(view, value));
}

bool FillRect(HDC dc, const TRect& rect, TColor color) {
    if (dc == nullptr) return false;
    SurfaceAccess access(*dc);
    const PixelView& view = access.Target();
    TRect area;
    if (!IntersectRect(area, dc->ToDevice(rect, view), dc->DrawableArea(view))) return true;
    FillArea(view, area, NearestValue(view, PixelFromColor(ColorToRGB(color))));
    dc->Touch(area, view);
    return true;
}

bool FrameRect(HDC dc, const TRect& rect, TColor color) {
    if (dc == nullptr) return false;
    if (rect.IsEmpty()) return true;
    const auto [left, top, right, bottom] = rect;
    return FillRect(dc, Rect(left, top, right, top + 1), color) &&
           FillRect(dc, Rect(left, bottom - 1, right, bottom), color) &&
           FillRect(dc, Rect(left, top, left + 1, bottom), color) &&
           FillRect(dc, Rect(right - 1, top, right, bottom), color);
}

bool DrawLine(HDC dc, int x1, int y1, int x2, int y2, TColor color) {
    if (dc == nullptr) return false;
    SurfaceAccess access(*dc);
    const PixelView& view = access.Target();
    const int scale = view.scale;
    const TRect area = dc->DrawableArea(view);
    const uint32_t value = NearestValue(view, PixelFromColor(ColorToRGB(color)));
    // Bresenham over logical pixels on the surface, each drawn as its block; in 64 bits, so that
    // far-off end points cannot overflow. The end point itself is not drawn, so that joined
    // lines do not draw their corners twice.
    int64_t x = int64_t{x1} + dc->state.origin.X;
    int64_t y = int64_t{y1} + dc->state.origin.Y;
    const int64_t endX = int64_t{x2} + dc->state.origin.X;
    const int64_t endY = int64_t{y2} + dc->state.origin.Y;
    const int64_t dx = std::llabs(endX - x);
    const int64_t dy = -std::llabs(endY - y);
    const int stepX = x < endX ? 1 : -1;
    const int stepY = y < endY ? 1 : -1;
    int64_t error = dx + dy;
    TRect drawn;
    while (x != endX || y != endY) {
        const TRect block{ClampToInt(x * scale), ClampToInt(y * scale),
                          ClampToInt((x + 1) * scale), ClampToInt((y + 1) * scale)};
        TRect shown;
        if (IntersectRect(shown, block, area)) {
            FillArea(view, shown, value);
            drawn = UnionRect(drawn, shown);
        }
        const int64_t doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
    dc->Touch(drawn, view);
    return true;
}

void DrawTextOn(HDC dc, int x, int y, const FontSpec& font, const std::string& text, TColor color,
                const TRect* clip) {
    if (dc == nullptr || text.empty()) return;
    // Rasterised before the surface is locked, its lock being the innermost; should the
    // surface's scale change in between, the text is rasterised again at the new one.
    int scale = GetDCScale(dc);
    for (;;) {
        const TextCoverage coverage = RenderText(font, text, scale);
        if (coverage.width <= 0 || coverage.height <= 0) return;
        SurfaceAccess access(*dc);
        const PixelView& view = access.Target();
        if (view.scale != scale) {
            scale = view.scale;
            continue;
        }
        const TRect origin = dc->ToDevice(Bounds(x, y, 0, 0), view);
        const TRect target = Bounds(origin.Left, origin.Top, coverage.width, coverage.height);
        TRect area;
        if (!IntersectRect(area, target, dc->DrawableArea(view))) return;
        if (clip != nullptr && !IntersectRect(area, area, dc->ToDevice(*clip, view))) return;
        const uint32_t display = PixelFromColor(ColorToRGB(color));
        const uint32_t value = NearestValue(view, display);
        for (int row = area.Top; row < area.Bottom; ++row) {
            const uint8_t* cover = coverage.pixels.data() + (row - target.Top) * coverage.stride;
            uint8_t* pixels = view.Row(row);
            for (int column = area.Left; column < area.Right; ++column) {
                const uint32_t alpha = cover[column - target.Left];
                if (alpha == 0) continue;
                if (view.format != PixelFormat::Rgb32) {
                    if (alpha >= 128) WriteValue(view.format, pixels, column, value);
                    continue;
                }
                const uint32_t under = Load32(pixels + 4 * column);
                uint32_t blended = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const uint32_t a = under >> shift & 0xFF;
                    const uint32_t b = display >> shift & 0xFF;
                    blended |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
                }
                Store32(pixels + 4 * column, blended);
            }
        }
        dc->Touch(area, view);
        return;
    }
}

// ---- Scoped helpers ------------------------------------------------------------------------

ScopedMemoryDC::ScopedMemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
ScopedMemoryDC::~ScopedMemoryDC() { DeleteDC(dc_); }

ScopedSelectObject::ScopedSelectObject(HDC dc, HBITMAP bitmap)
    : dc_(dc), previous_(SelectObject(dc, std::move(bitmap))) {}
ScopedSelectObject::~ScopedSelectObject() {
    if (previous_ != nullptr) SelectObject(dc_, std::move(previous_));
}

ScopedSelectPalette::ScopedSelectPalette(HDC dc, HPALETTE palette, bool forceBackground)
    : dc_(dc),
      previous_(SelectPalette(dc, std::move(palette), forceBackground)),
      forceBackground_(forceBackground) {
    RealizePalette(dc_);
}
ScopedSelectPalette::~ScopedSelectPalette() {
    SelectPalette(dc_, std::move(previous_), forceBackground_);
}
