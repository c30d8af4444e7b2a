#pragma once
// Small builders for GIF test data: LZW codes packed by hand, an LZW encoder, sub-block framing,
// a splitter that finds each image's encoded data in a GIF file, and file helpers.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"

using Bytes = std::vector<uint8_t>;

// Packs codes of given widths least significant bit first.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths);

// The encoded data of a frame: the minimum code size byte, the payload cut into sub-blocks of at
// most blockSize bytes with their length bytes, and the zero terminator when terminate is true.
Bytes FrameData(uint8_t minCodeSize, const Bytes& payload, int blockSize = 255,
                bool terminate = true);

// A plain LZW encoder (clear code first, end code last, clear when the table is full).
Bytes LzwEncodePayload(const Bytes& indices, uint8_t minCodeSize);

// One image block of a GIF file, with its data exactly as in the file.
struct RawFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int depth = 0;  // bits of the frame's colour table (local, else global)
    Bytes data;     // minimum code size byte, sub-blocks, terminator
};
std::vector<RawFrame> SplitGifFrames(const Bytes& gif);

Bytes ReadFileBytes(const std::filesystem::path& path);
// The sample GIFs, sorted; an empty folder fails the calling test.
std::vector<std::filesystem::path> CorpusFiles();

// Colour indices of every frame as giflib decodes them, top row first.
struct OracleFrame {
    int width = 0, height = 0;
    Bytes indices;
};
std::vector<OracleFrame> GiflibIndices(const Bytes& gif);

// A fresh empty folder under the system's temporary folder.
std::filesystem::path MakeTempDir(const std::string& name);

// A deterministic pseudo-random generator for test data.
class TestRandom {
public:
    explicit TestRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Next() % bound; }

private:
    uint64_t state_;
};

// Assembles GIF streams block by block for reader tests.
class GifBuilder {
public:
    GifBuilder& Raw(const Bytes& bytes);
    GifBuilder& Header(const char* signatureAndVersion = "GIF89a");
    // Logical screen; a global table of colors.size() entries when colors is not empty.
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

// A tiny well-formed GIF: 2 x 2 pixels, a 4-colour global table (white, red, lime, blue).
Bytes TinyGif();

class TGIFFrame;
class TGIFImage;

// The colour indices of a frame, top row first, taken from its bitmap file image.
Bytes FrameIndices(TGIFFrame& frame);

// Reads a GIF stream into image.
void LoadGif(TGIFImage& image, const Bytes& gif);

// The failure of calling f as "Class: message", or "" when it succeeds.
template <typename F>
std::string FailureOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "";
}
