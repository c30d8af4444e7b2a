#pragma once
// Small fixtures for pixel tests: bitmaps built from lists of colours or bits, and reading a
// context's pixels back as colours.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/device_context.h"

// A display-format bitmap; colours row by row, top row first.
inline HBITMAP MakeRgbBitmap(int width, int height, std::initializer_list<TColor> colors) {
    HBITMAP bitmap = CreateFormatBitmap(PixelFormat::Rgb32, width, height);
    auto color = colors.begin();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++color) {
            const uint32_t pixel = PixelFromColor(*color);
            std::memcpy(bitmap->Row(y) + 4 * x, &pixel, 4);
        }
    }
    return bitmap;
}

// A bitmap of a packed format (monochrome or indexed) from pixel values, row by row.
inline HBITMAP MakePackedBitmap(PixelFormat format, int width, int height,
                                std::initializer_list<int> values,
                                std::vector<uint32_t> colorTable = {}) {
    HBITMAP bitmap = CreateFormatBitmap(format, width, height, std::move(colorTable));
    const int bits = BitsPerPixel(format);
    auto value = values.begin();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->Row(y);
        for (int x = 0; x < width; ++x, ++value) {
            const int bitOffset = x * bits;
            const int shift = 8 - bits - bitOffset % 8;
            row[bitOffset / 8] = static_cast<uint8_t>(
                (row[bitOffset / 8] & ~(((1 << bits) - 1) << shift)) | (*value << shift));
        }
    }
    return bitmap;
}

// Every pixel of the context's drawable area from (0, 0) over width x height, row by row.
inline std::vector<TColor> ReadPixels(HDC dc, int width, int height) {
    std::vector<TColor> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(dc, x, y));
    }
    return pixels;
}

// A memory context with a bitmap selected, for the test's scope.
class BitmapDC {
public:
    explicit BitmapDC(HBITMAP bitmap) : bitmap_(std::move(bitmap)), select_(dc_, bitmap_) {}
    operator HDC() const { return dc_; }
    const HBITMAP& Bitmap() const { return bitmap_; }

private:
    ScopedMemoryDC dc_;
    HBITMAP bitmap_;
    ScopedSelectObject select_;
};
