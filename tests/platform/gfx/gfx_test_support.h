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

// A bitmap file image with every header field open to change.
struct BmpBuilder {
    int bits = 8;
    int width = 0;
    int height = 0;                          // negative: rows stored top-down
    std::vector<uint32_t> table;             // B, G, R entries as 0x00RRGGBB
    std::vector<std::vector<uint8_t>> rows;  // in stored order, unpadded
    uint32_t infoSize = 40;
    int planes = 1;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;  // 0: as many as the table holds

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out;
        auto u16 = [&](uint32_t v) {
            out.push_back(v & 0xFF);
            out.push_back(v >> 8 & 0xFF);
        };
        auto u32 = [&](uint32_t v) {
            u16(v & 0xFFFF);
            u16(v >> 16);
        };
        const uint32_t offset = 14 + infoSize + 4 * static_cast<uint32_t>(table.size());
        const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
        out.push_back('B');
        out.push_back('M');
        u32(static_cast<uint32_t>(offset + stride * static_cast<int64_t>(rows.size())));
        u32(0);
        u32(offset);
        u32(infoSize);
        u32(static_cast<uint32_t>(width));
        u32(static_cast<uint32_t>(height));
        u16(planes);
        u16(bits);
        u32(compression);
        u32(0);
        u32(0);
        u32(0);
        u32(colorsUsed != 0 ? colorsUsed : static_cast<uint32_t>(table.size()));
        u32(0);
        out.resize(14 + infoSize, 0);
        for (uint32_t entry : table) u32(entry);
        for (const auto& row : rows) {
            std::vector<uint8_t> padded = row;
            padded.resize(static_cast<size_t>(stride), 0);
            out.insert(out.end(), padded.begin(), padded.end());
        }
        return out;
    }
};
