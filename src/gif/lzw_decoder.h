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

// Returned by NextLzwCode when no whole code is left; never a code, as codes have 12 bits.
inline constexpr uint16_t LzwNoMoreData = 0xFFFF;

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

// Reads codes of the current width from the sub-blocks of a data stream, least significant bit
// first. Sub-blocks are taken whole and only when the bits already read do not hold a code.
struct LzwCodeReader {
    uint64_t Bits = 0;        // unread bits, the next one in bit 0
    int BitCount = 0;         // how many bits of Bits are unread
    const uint8_t* Next = nullptr;  // unread bytes of the current sub-block
    const uint8_t* End = nullptr;
    int CodeWidth = 3;        // 3..12
    uint32_t CodeMask = 7;    // 2^CodeWidth - 1
    uint8_t Block[256] = {};  // the current sub-block
};

// The next code, 0..4095, or LzwNoMoreData when the data holds no whole code any more.
// A sub-block shorter than its length byte fails with EReadError "Stream read error".
uint16_t NextLzwCode(LzwCodeReader& reader, TStream& data);

// Where the next colour index goes: column X of frame row Y (0 at the top), stored bottom-up.
struct PixelRowWriter {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int BitsPerPixel = 8;
    int Pass = 0;  // interlace pass 0..3
    bool Interlaced = false;
    int64_t Stride = 0;
    uint8_t* Area = nullptr;
    uint8_t* Row = nullptr;  // start of frame row Y inside Area
};

// A writer at frame row 0 of a pixel area of stride x height bytes.
PixelRowWriter MakePixelRowWriter(const LzwLayout& layout, bool interlaced,
                                  std::span<uint8_t> pixels);

// Stores one colour index and advances; dropped once the frame is complete. Nothing is stored
// into a frame of width 0, which has no pixel bytes.
void PutPixel(PixelRowWriter& writer, uint8_t value);

// The frame row that follows a finished row in GIF interlace order (0, 8, 16, ...; 4, 12, ...;
// 2, 6, ...; 1, 3, ...), skipping passes that have no row; a result >= height means complete.
int32_t NextInterlaceRow(int32_t row, int32_t height, int& pass);

// Decodes one frame. data is read from its current position (the caller puts it at 0); pixels
// must hold DibRowStride(width, bits) x height bytes, zero-filled. corrupted is cleared on entry
// and set when tolerant accepts damaged data. Fails with EInvalidGraphicOperation ("GIF code size
// not in range 2 to 9", "GIF encoded data is corrupt", "Stream read error") or the stream's
// EReadError; the pixels keep what was written.
void DecodeLzwImage(TStream& data, const LzwLayout& layout, bool interlaced, bool tolerant,
                    uint8_t depth, std::span<uint8_t> pixels, bool& corrupted,
                    const DecodeProgressCallback& progress = {});
