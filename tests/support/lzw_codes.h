#pragma once
// GIF image data made by hand: LZW codes packed into bytes, a plain LZW encoder, and the
// sub-block framing around them.

#include <cstdint>
#include <utility>
#include <vector>

#include "support/bytes.h"

// Packs codes of any width up to 12 bits, least significant bit first, as GIF image data
// stores them.
class LzwCodePacker {
public:
    void Put(int code, int width);
    // The packed bytes, the last one padded with zero bits.
    Bytes Finish();

private:
    Bytes bytes_;
    uint32_t bits_ = 0;
    int count_ = 0;
};

// Codes given with their widths, packed.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths);

// A plain LZW encoder (clear code first, end code last, clear when the table is full).
Bytes LzwEncodePayload(const Bytes& indices, uint8_t minCodeSize);

// The encoded data of a frame: the minimum code size byte, the payload cut into sub-blocks of at
// most blockSize bytes with their length bytes, and the zero terminator when terminate is true.
Bytes FrameData(uint8_t minCodeSize, const Bytes& payload, int blockSize = 255,
                bool terminate = true);
