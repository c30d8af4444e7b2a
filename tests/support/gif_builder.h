#pragma once
// Writes GIF streams block by block: well-formed ones through the named blocks, damaged ones by
// mixing in raw bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

class GifBuilder {
public:
    GifBuilder& Raw(const Bytes& bytes);
    GifBuilder& Header(const char* signatureAndVersion = "GIF89a");
    // Logical screen; a global table of colors.size() entries (0xRRGGBB) when colors is not
    // empty. The table is written as given: a size that is not a power of two makes it short.
    GifBuilder& Screen(int width, int height, const std::vector<uint32_t>& colors = {},
                       uint8_t background = 0, uint8_t aspect = 0);
    GifBuilder& GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparentIndex);
    GifBuilder& Comment(const std::vector<std::string>& lines);
    GifBuilder& Application(const std::string& identifier, const Bytes& firstSubBlock);
    GifBuilder& PlainText();
    // An image block whose pixels (row by row) are LZW-coded with the given minimum code size.
    GifBuilder& Image(int left, int top, int width, int height, const Bytes& indices,
                      uint8_t minCodeSize = 2, const std::vector<uint32_t>& localColors = {},
                      bool interlaced = false);
    GifBuilder& Trailer();
    const Bytes& Build() const { return bytes_; }

private:
    void Word(int value);
    void Table(const std::vector<uint32_t>& colors);
    Bytes bytes_;
};
