#pragma once
// Pixel storage: the bitmap objects that device contexts draw on.
//
// Four kinds exist, as on the platform we stand in for:
//  - monochrome: 1 bit per pixel, 0 black and 1 white, no colour table;
//  - device-independent 1, 4 or 8 bits per pixel, each pixel an index into the bitmap's own
//    colour table (indices beyond the table read as black);
//  - the display format: 32 bits per pixel, bytes B, G, R, X (X kept 0), the same bytes as
//    Cairo's RGB24, so a surface can be handed to Cairo as it is.
// Rows are stored top row first, each padded to a multiple of 4 bytes; 1- and 4-bit pixels fill
// a byte from its high bits down.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/color.h"

namespace messages {
inline constexpr const char* kInvalidImageSize = "Invalid image size";
}  // namespace messages

enum class PixelFormat : uint8_t { Monochrome, Indexed1, Indexed4, Indexed8, Rgb32 };

int BitsPerPixel(PixelFormat format);
constexpr bool IsIndexed(PixelFormat format) {
    return format == PixelFormat::Indexed1 || format == PixelFormat::Indexed4 ||
           format == PixelFormat::Indexed8;
}

// Bytes of one pixel row: whole bits rounded up to a multiple of 4 bytes, the row layout of
// our bitmaps and of bitmap file images alike; 0 for a width of 0 or less.
constexpr int64_t DibRowStride(int64_t width, int bitsPerPixel) {
    return width <= 0 ? 0 : (width * bitsPerPixel + 31) / 32 * 4;
}

// Largest pixel area a bitmap may take; larger requests fail with EOutOfMemory rather than
// asking the system for absurd amounts of memory.
inline constexpr int64_t kMaxBitmapBytes = int64_t{1} << 29;

// 32-bit display pixel values (0x00RRGGBB as a little-endian uint32) and colours (0x00BBGGRR).
constexpr uint32_t PixelFromColor(TColor rgb) {
    return static_cast<uint32_t>(RedOf(rgb)) << 16 | static_cast<uint32_t>(GreenOf(rgb)) << 8 |
           BlueOf(rgb);
}
constexpr TColor ColorFromPixel(uint32_t pixel) {
    return RGB(static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
               static_cast<uint8_t>(pixel));
}

// Borrowed access to pixel rows; valid while the owner of the pixels keeps them (for a window
// surface: while its pixel lock is held). Width and height count stored (device) pixels.
struct PixelView {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    PixelFormat format = PixelFormat::Rgb32;
    // Colour table of an indexed view as display pixel values; empty for the other formats.
    std::span<const uint32_t> colorTable;
    // Device pixels per logical unit along each axis: a logical pixel is a scale x scale block.
    int scale = 1;

    uint8_t* Row(int y) const { return bits + y * stride; }
};

class GdiBitmap;
// A bitmap handle. Device contexts hold the bitmap selected into them, so a handle never
// dangles: DeleteObject only lets go of the caller's reference.
using HBITMAP = std::shared_ptr<GdiBitmap>;

class GdiBitmap {
public:
    // Use the creating functions below; they check the size. width and height are stored
    // pixels, scale of them to a logical unit.
    GdiBitmap(PixelFormat format, int width, int height, std::vector<uint32_t> colorTable,
              int scale = 1);

    PixelFormat Format() const { return format_; }
    // Stored (device) pixels; the logical size is these divided by Scale().
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Scale() const { return scale_; }
    ptrdiff_t Stride() const { return stride_; }
    int BitsPerPixel() const { return ::BitsPerPixel(format_); }
    bool IsMonochrome() const { return BitsPerPixel() == 1; }
    std::span<const uint32_t> ColorTable() const { return colorTable_; }

    PixelView View();
    uint8_t* Row(int y) { return pixels_.data() + y * stride_; }
    const uint8_t* Row(int y) const { return pixels_.data() + y * stride_; }

    // Bytes per row for a format and width: whole bits rounded up to a multiple of 4 bytes.
    static int64_t StrideFor(PixelFormat format, int64_t width);

private:
    PixelFormat format_;
    int width_;
    int height_;
    int scale_;
    ptrdiff_t stride_;
    std::vector<uint32_t> colorTable_;
    std::vector<uint8_t> pixels_;
};

// A monochrome bitmap (one plane of one bit: the only shape supported), all black. A size of 0
// is allowed; a negative size fails with EInvalidGraphicOperation "Invalid image size" and an
// area beyond kMaxBitmapBytes with EOutOfMemory "Out of memory".
HBITMAP CreateBitmap(int width, int height, int planes = 1, int bitsPerPixel = 1);

// A bitmap of any format, pixels zero (black in the display format, entry 0 when indexed). An
// indexed bitmap's table holds at most 2^bits entries (the rest is dropped).
HBITMAP CreateFormatBitmap(PixelFormat format, int width, int height,
                           std::vector<uint32_t> colorTable = {});

// A bitmap of width x height logical pixels held at a display's resolution: each one a
// scale x scale block of stored pixels, so that what is drawn on it (text above all) keeps the
// device's detail. Sizes and failures as for CreateFormatBitmap, the stored size counted.
HBITMAP CreateScaledBitmap(PixelFormat format, int width, int height, int scale);

// Lets go of the caller's reference; the bitmap lives on while a device context holds it.
bool DeleteObject(HBITMAP& bitmap);
