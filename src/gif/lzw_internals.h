#pragma once
// The parts the LZW decoder is built from: the code reader and the pixel row writer. Only the
// decoder and its tests use them; everyone else decodes through lzw_decoder.h.

#include <cstdint>
#include <span>

#include "gif/lzw_decoder.h"
#include "platform/base/stream.h"

// Returned by NextLzwCode when no whole code is left; never a code, as codes have 12 bits.
inline constexpr uint16_t LzwNoMoreData = 0xFFFF;

// Reads codes of the current width from the sub-blocks of a data stream, least significant bit
// first. Sub-blocks are taken whole and only when the bits already read do not hold a code.
struct LzwCodeReader {
    uint64_t Bits = 0;              // unread bits, the next one in bit 0
    int BitCount = 0;               // how many bits of Bits are unread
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
    int32_t RowsDone = 0;  // rows finished, in whatever order they came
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
