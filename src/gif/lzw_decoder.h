#pragma once
// The LZW decoder of GIF image data: turns one frame's encoded data (the minimum code size byte,
// then the data sub-blocks with their length bytes) into colour indices written straight into
// the pixel rows of a bottom-up bitmap of 1, 4 or 8 bits per pixel.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/base/stream.h"
#include "platform/gfx/bitmap_data.h"  // DibRowStride, the size of a row of the pixel area

// The target bitmap: width, height and bits per pixel (1, 4 or 8; any other value stores nothing).
struct LzwLayout {
    int32_t Width = 0;
    int32_t Height = 0;
    int BitsPerPixel = 8;
};

enum class DecodeStage : uint8_t { Starting = 0, Running = 1, Ending = 2 };

// Progress of one decode: percent 0..100, message empty unless an error ends the decode.
// An empty function means nobody listens, and then no report is made at all.
using DecodeProgressCallback =
    std::function<void(DecodeStage stage, uint8_t percent, const std::string& message)>;

// How to decode one frame.
struct LzwDecodeOptions {
    LzwLayout Layout;
    bool Interlaced = false;
    // Accept damaged data and report it as Corrupted instead of failing (LoadDamagedImages).
    bool Tolerant = false;
    // The frame's colour depth, 1..8: a root code's pixel is its low Depth bits.
    uint8_t Depth = 8;
    DecodeProgressCallback Progress{};
};

struct LzwDecodeResult {
    // Damaged data was accepted (only ever when Tolerant).
    bool Corrupted = false;
};

// Decodes one frame. data is read from its current position (the caller puts it at 0); pixels
// must hold DibRowStride(width, bits) x height bytes, which need not be cleared: every byte is
// written once, pixels the data does not reach and each row's padding as 0. Fails with
// EInvalidGraphicOperation ("GIF code size not in range 2 to 9", "GIF encoded data is corrupt",
// "Stream read error") or the stream's EReadError; the pixels keep what was written, the rest
// 0, and whatever damage was accepted before the failure is not reported.
LzwDecodeResult DecodeLzwImage(TStream& data, std::span<uint8_t> pixels,
                               const LzwDecodeOptions& options);
