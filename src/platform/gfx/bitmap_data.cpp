/*
 * Creates the bitmap objects that device contexts draw on and computes their row layout. The
 * creating functions all end in the GdiBitmap constructor, which checks the size before it
 * allocates zeroed pixels, so a failure leaves no half-made bitmap. Running out of memory surfaces
 * as EOutOfMemory, whether the size limit or the allocator refuses.
 */
#include "platform/gfx/bitmap_data.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/base/exceptions.h"

int BitsPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::Monochrome:
    case PixelFormat::Indexed1:
        return 1;
    case PixelFormat::Indexed4:
        return 4;
    case PixelFormat::Indexed8:
        return 8;
    case PixelFormat::Rgb32:
        return 32;
    }
    // Reached only by a value outside the enum.
    return 32;
}

// A monochrome row 33 pixels wide takes (33 + 31) / 32 * 4 = 8 bytes.
int64_t GdiBitmap::StrideFor(PixelFormat format, int64_t width) {
    return DibRowStride(width, ::BitsPerPixel(format));
}

namespace {

// Checks a requested size before anything is allocated: the product is formed in 64 bits from
// values already known to be small enough not to overflow.
size_t CheckedPixelBytes(PixelFormat format, int width, int height) {
    if (width < 0 || height < 0) throw EInvalidGraphicOperation(messages::kInvalidImageSize);
    const int64_t stride = GdiBitmap::StrideFor(format, width);
    // Dividing the limit avoids a large product: a 20000-pixel Rgb32 row has 80000 bytes, so
    // height 6710 passes and 6711 fails. The stride is also tested alone, so an overlong row fails
    // even at height 0.
    if (stride > kMaxBitmapBytes || (height > 0 && stride > kMaxBitmapBytes / height)) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    return static_cast<size_t>(stride * height);
}

}  // namespace

GdiBitmap::GdiBitmap(PixelFormat format, int width, int height, std::vector<uint32_t> colorTable,
                     int scale)
    : format_(format),
      width_(width),
      height_(height),
      scale_(std::max(scale, 1)),
      stride_(static_cast<ptrdiff_t>(StrideFor(format, width))),
      colorTable_(std::move(colorTable)) {
    const size_t bytes = CheckedPixelBytes(format, width, height);
    if (!IsIndexed(format)) {
        colorTable_.clear();
    } else if (colorTable_.size() > (size_t{1} << BitsPerPixel())) {
        colorTable_.resize(size_t{1} << BitsPerPixel());
    }
    try {
        pixels_.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
}

// The view borrows the pixels and colour table, so it must not outlive the bitmap.
PixelView GdiBitmap::View() {
    return PixelView{pixels_.data(), width_, height_, stride_, format_, colorTable_, scale_};
}

HBITMAP CreateBitmap(int width, int height, int planes, int bitsPerPixel) {
    if (planes != 1 || bitsPerPixel != 1) {
        throw EInvalidGraphicOperation(messages::kInvalidImageSize);
    }
    return CreateFormatBitmap(PixelFormat::Monochrome, width, height);
}

HBITMAP CreateFormatBitmap(PixelFormat format, int width, int height,
                           std::vector<uint32_t> colorTable) {
    try {
        // The constructor translates a failed pixel allocation itself; this catch also covers the
        // shared object's own allocation.
        return std::make_shared<GdiBitmap>(format, width, height, std::move(colorTable));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
}

HBITMAP CreateScaledBitmap(PixelFormat format, int width, int height, int scale) {
    scale = std::max(scale, 1);
    // Tested before scaling, because width -2147483648 at scale 2 would narrow to 0 below and pass
    // the constructor's check.
    if (width < 0 || height < 0) throw EInvalidGraphicOperation(messages::kInvalidImageSize);
    const int64_t storedWidth = int64_t{width} * scale;
    const int64_t storedHeight = int64_t{height} * scale;
    if (storedWidth > INT32_MAX || storedHeight > INT32_MAX) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    try {
        return std::make_shared<GdiBitmap>(format, static_cast<int>(storedWidth),
                                           static_cast<int>(storedHeight),
                                           std::vector<uint32_t>{}, scale);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
}

bool DeleteObject(HBITMAP& bitmap) {
    const bool had = bitmap != nullptr;
    // Nulls the caller's handle, so a second call on it returns false.
    bitmap.reset();
    return had;
}
