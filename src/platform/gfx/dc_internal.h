#pragma once
// Inside the graphics layer: what a device context is, and locked access to the pixels it
// draws on. Not for use outside src/platform/gfx.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/lock_observer.h"
#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/palette.h"
#include "platform/gfx/text_layout.h"

class WindowSurface;

// Units inside the layer. Logical: the coordinates of the drawing calls. On the surface: logical
// with the viewport origin added. Device: the stored pixels, a surface coordinate times the
// scale of the pixels drawn on (PixelView::scale), so a logical pixel is a scale x scale block.
struct DcState {
    TPoint origin;
    bool clipped = false;
    TRect clip;  // on the surface (logical units); meaningful when clipped
    TColor textColor = clBlack;
    TColor bkColor = clWhite;
    TColor brushColor = clWhite;
    int stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT;
    HPALETTE palette;
    HBITMAP bitmap;  // memory contexts only
};

inline int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// A rectangle of surface units in device pixels at a scale, computed wide and held to int.
TRect ScaleRect(const TRect& rect, int scale);
// The smallest rectangle of surface units that holds a rectangle of device pixels.
TRect UnscaleRect(const TRect& device, int scale);

class DeviceContext {
public:
    enum class Kind { Memory, Window, Screen };

    DeviceContext(Kind kind, WindowSurface* surface) : kind(kind), surface(surface) {}

    // The logical rectangle moved onto the surface by the origin.
    TRect ToSurface(const TRect& logical) const {
        return OffsetRect(logical, state.origin.X, state.origin.Y);
    }
    // The logical rectangle in device pixels of view.
    TRect ToDevice(const TRect& logical, const PixelView& view) const {
        return ScaleRect(ToSurface(logical), view.scale);
    }
    // Where drawing may go on view, in its device pixels.
    TRect DrawableArea(const PixelView& view) const {
        TRect area{0, 0, view.width, view.height};
        if (state.clipped) IntersectRect(area, area, ScaleRect(state.clip, view.scale));
        return area;
    }
    // Records device pixels of view written, for presenting when a window context is released.
    // Called with the surface locked (SurfaceAccess).
    void Touch(const TRect& deviceArea, const PixelView& view);

    const Kind kind;
    WindowSurface* const surface;
    DcState state;
    std::vector<DcState> saved;
    TRect touched;  // on the surface, logical units
};

// The pixels of one or two contexts for the duration of an operation, with the window
// surfaces among them locked (each at most once, two of them without risk of deadlock).
class SurfaceAccess {
public:
    explicit SurfaceAccess(DeviceContext& target, DeviceContext* source = nullptr);

    const PixelView& Target() const { return target_; }
    const PixelView& Source() const { return source_; }
    // True when both contexts draw on the same pixels.
    bool SamePixels() const { return sameSurface_; }

private:
    static PixelView ViewOf(DeviceContext& dc);

    std::unique_lock<TObservedMutex> firstLock_;
    std::unique_lock<TObservedMutex> secondLock_;
    PixelView target_;
    PixelView source_;
    bool sameSurface_ = false;
};

// Reading and writing single pixel values of any format. Values are what the format stores:
// a bit, an index, or 0x00RRGGBB for the display format.
inline uint32_t Load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
inline void Store32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof value); }

template <PixelFormat Format>
inline uint32_t ReadValueAs(const uint8_t* row, int x) {
    if constexpr (Format == PixelFormat::Monochrome || Format == PixelFormat::Indexed1) {
        return row[x >> 3] >> (7 - (x & 7)) & 1u;
    } else if constexpr (Format == PixelFormat::Indexed4) {
        return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    } else if constexpr (Format == PixelFormat::Indexed8) {
        return row[x];
    } else {
        return Load32(row + 4 * x) & 0xFFFFFFu;
    }
}

template <PixelFormat Format>
inline void WriteValueAs(uint8_t* row, int x, uint32_t value) {
    if constexpr (Format == PixelFormat::Monochrome || Format == PixelFormat::Indexed1) {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = (value & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit;
    } else if constexpr (Format == PixelFormat::Indexed4) {
        uint8_t& byte = row[x >> 1];
        byte = (x & 1) ? (byte & 0xF0) | (value & 0x0F) : (byte & 0x0F) | (value & 0x0F) << 4;
    } else if constexpr (Format == PixelFormat::Indexed8) {
        row[x] = static_cast<uint8_t>(value);
    } else {
        Store32(row + 4 * x, value & 0xFFFFFFu);
    }
}

// Calls fn with the format as a compile-time constant, so that per-pixel loops inside it are
// made once for each format instead of deciding the format at every pixel.
template <typename Fn>
decltype(auto) WithFormat(PixelFormat format, Fn&& fn) {
    using F = PixelFormat;
    switch (format) {
    case F::Monochrome:
        return fn(std::integral_constant<F, F::Monochrome>{});
    case F::Indexed1:
        return fn(std::integral_constant<F, F::Indexed1>{});
    case F::Indexed4:
        return fn(std::integral_constant<F, F::Indexed4>{});
    case F::Indexed8:
        return fn(std::integral_constant<F, F::Indexed8>{});
    case F::Rgb32:
        break;
    }
    return fn(std::integral_constant<F, F::Rgb32>{});
}

inline uint32_t ReadValue(PixelFormat format, const uint8_t* row, int x) {
    return WithFormat(format, [&](auto f) { return ReadValueAs<f()>(row, x); });
}

inline void WriteValue(PixelFormat format, uint8_t* row, int x, uint32_t value) {
    WithFormat(format, [&](auto f) { WriteValueAs<f()>(row, x, value); });
}

// The colour (0x00RRGGBB) a stored value shows.
uint32_t DisplayOfValue(const PixelView& view, uint32_t value);
// The stored value that shows closest to a colour (0x00RRGGBB).
uint32_t NearestValue(const PixelView& view, uint32_t display);
uint32_t NearestValue(PixelFormat format, std::span<const uint32_t> colorTable, uint32_t display);

// Draws text with the top-left of its logical box at logical (x, y), in color, rasterised at
// the resolution of the pixels dc draws on (their scale): blended on the display format,
// thresholded at half on the others. clip, when given, is a further logical clip rectangle.
void DrawTextOn(HDC dc, int x, int y, const FontSpec& font, const std::string& text, TColor color,
                const TRect* clip);
