#pragma once
// GIF's variable-width LZW coding of one frame's colour indices.

#include <cstdint>
#include <span>
#include <vector>

namespace gifgen {

// Codes `indices` (each below 2^minCodeSize) with the given minimum code size (2..8) and returns
// the frame's image data as it stands in the file: the minimum code size byte, the codes packed
// least significant bit first into data sub-blocks of at most 255 bytes, and the empty sub-block
// that ends them. The code stream starts with a clear code, widens codes up to 12 bits, starts
// over with a clear code whenever the 4096-entry table is full, and ends with the end code.
std::vector<uint8_t> EncodeLzwImageData(std::span<const uint8_t> indices, int minCodeSize);

}  // namespace gifgen
