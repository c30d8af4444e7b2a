#pragma once
// The parts the LZW decoder is built from: the code reader and the pixel row writer. Only the
// decoder and its tests use them; everyone else decodes through lzw_decoder.h.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "gif/lzw_decoder.h"
#include "platform/base/stream.h"

// Returned by NextLzwCode when no whole code is left; never a code, as codes have 12 bits.
inline constexpr uint16_t LzwNoMoreData = 0xFFFF;

// The longest sub-block: its length is one byte.
inline constexpr int kLzwSubBlockSize = 255;

// Reads codes of the current width from the sub-blocks of a data stream, least significant bit
// first. Sub-blocks are taken whole and only when the bits already read do not hold a code.
// The sub-block's bytes live outside the reader (in the stream's memory, or copied into Block),
// so that the decoder can keep the reader in registers while the stream fills the block.
struct LzwCodeReader {
    uint64_t Bits = 0;              // unread bits, the next one in bit 0
    int BitCount = 0;               // how many bits of Bits are unread
    const uint8_t* Next = nullptr;  // unread bytes of the current sub-block
    const uint8_t* End = nullptr;
    int CodeWidth = 3;         // 3..12
    uint32_t CodeMask = 7;     // 2^CodeWidth - 1
    uint8_t* Block = nullptr;  // room for kLzwSubBlockSize bytes: the current sub-block
};

// The bytes of the next sub-block of data (none for the terminator), or nullopt when the stream
// has no byte left. Read in place when the stream holds its bytes in memory, else copied into
// block (room for kLzwSubBlockSize bytes). A sub-block shorter than its length byte fails with
// EReadError "Stream read error".
std::optional<std::span<const uint8_t>> ReadLzwSubBlock(TStream& data, uint8_t* block);

// Tops the bits in hand up from the current sub-block; true when they then hold a whole code.
// Never reads the stream.
[[gnu::always_inline]] inline bool TopUpLzwBits(LzwCodeReader& reader) {
    if (reader.BitCount >= reader.CodeWidth) return true;
    if (reader.End - reader.Next >= 8) {
        // Eight bytes at once; those beyond the whole bytes that fit are taken again later.
        uint64_t word;
        std::memcpy(&word, reader.Next, sizeof word);
        reader.Bits |= word << reader.BitCount;
        const int taken = (63 - reader.BitCount) >> 3;
        reader.Next += taken;
        reader.BitCount += 8 * taken;
        return true;
    }
    while (reader.BitCount <= 56 && reader.Next != reader.End) {
        reader.Bits |= static_cast<uint64_t>(*reader.Next++) << reader.BitCount;
        reader.BitCount += 8;
    }
    return reader.BitCount >= reader.CodeWidth;
}

// The code in hand (after TopUpLzwBits said there is one), and taking it.
[[gnu::always_inline]] inline uint32_t PeekLzwCode(const LzwCodeReader& reader) {
    return static_cast<uint32_t>(reader.Bits) & reader.CodeMask;
}
[[gnu::always_inline]] inline void TakeLzwCode(LzwCodeReader& reader) {
    reader.Bits >>= reader.CodeWidth;
    reader.BitCount -= reader.CodeWidth;
}

// The next code, 0..4095, or LzwNoMoreData when the data holds no whole code any more.
[[gnu::always_inline]] inline uint16_t NextLzwCode(LzwCodeReader& reader, TStream& data) {
    while (!TopUpLzwBits(reader)) {
        const std::optional<std::span<const uint8_t>> block = ReadLzwSubBlock(data, reader.Block);
        if (!block) return LzwNoMoreData;
        reader.Next = block->data();
        reader.End = block->data() + block->size();
    }
    const uint16_t code = static_cast<uint16_t>(PeekLzwCode(reader));
    TakeLzwCode(reader);
    return code;
}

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

// PutPixel for each of count values, whole row pieces at once at 8 bits per pixel.
void PutPixels(PixelRowWriter& writer, const uint8_t* values, int64_t count);

// How many more values the writer takes before the frame is complete (0 once it is).
int64_t PixelsLeft(const PixelRowWriter& writer);

// Zeroes the bytes of every row past its pixels, which no pixel write reaches.
void ClearRowPadding(const PixelRowWriter& writer);

// Writes 0 for every value the frame still takes, so that the data's end leaves no byte unwritten.
void ClearPixelsLeft(PixelRowWriter& writer);

// The frame row that follows a finished row in GIF interlace order (0, 8, 16, ...; 4, 12, ...;
// 2, 6, ...; 1, 3, ...), skipping passes that have no row; a result >= height means complete.
int32_t NextInterlaceRow(int32_t row, int32_t height, int& pass);
