#pragma once
// Small builders for GIF test data: LZW codes packed by hand, an LZW encoder, sub-block framing,
// a splitter that finds each image's encoded data in a GIF file, and file helpers.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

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
