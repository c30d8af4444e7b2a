#pragma once
// Reading bitmap file images: a 14-byte file header, an information header of 40 bytes or more,
// a colour table, uncompressed rows bottom-up (positive height) or top-down (negative height),
// each padded to 4 bytes. 1, 4 and 8 bits per pixel give an indexed bitmap with the file's
// colour table and a palette made from it; 24 and 32 bits give a display-format bitmap.

#include <cstdint>
#include <span>

#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/palette.h"

namespace messages {
inline constexpr const char* kInvalidBitmap = "Bitmap image is not valid";
}  // namespace messages

struct BitmapFileImage {
    HBITMAP bitmap;
    HPALETTE palette;  // null without a colour table
};

// Fails with EInvalidGraphicOperation "Bitmap image is not valid" for anything malformed or
// unsupported (never reading outside bytes), with EOutOfMemory for an image too large.
BitmapFileImage ReadBitmapFileImage(std::span<const uint8_t> bytes);
