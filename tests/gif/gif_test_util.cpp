#include "gif_test_util.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <unistd.h>

Bytes PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths) {
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (const auto& [code, width] : codesAndWidths) {
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) out.push_back(static_cast<uint8_t>(bits));
    return out;
}

Bytes FrameData(uint8_t minCodeSize, const Bytes& payload, int blockSize, bool terminate) {
    Bytes out{minCodeSize};
    for (size_t at = 0; at < payload.size(); at += static_cast<size_t>(blockSize)) {
        const size_t n = std::min(payload.size() - at, static_cast<size_t>(blockSize));
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), payload.begin() + static_cast<long>(at),
                   payload.begin() + static_cast<long>(at + n));
    }
    if (terminate) out.push_back(0);
    return out;
}

Bytes LzwEncodePayload(const Bytes& indices, uint8_t minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    Bytes out;
    uint32_t bits = 0;
    int count = 0, width = minCodeSize + 1, next = clear + 2;
    auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    std::map<std::pair<int, int>, int> table;
    emit(clear);
    int prefix = -1;
    for (uint8_t value : indices) {
        if (prefix < 0) {
            prefix = value;
            continue;
        }
        const auto found = table.find({prefix, value});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            table[{prefix, value}] = next++;
            // The decoder widens one code later than the encoder defines the entry.
            if (next > (1 << width) && width < 12) ++width;
        } else {
            emit(clear);
            table.clear();
            next = clear + 2;
            width = minCodeSize + 1;
        }
        prefix = value;
    }
    if (prefix >= 0) emit(prefix);
    emit(end);
    if (count > 0) out.push_back(static_cast<uint8_t>(bits));
    return out;
}

std::vector<RawFrame> SplitGifFrames(const Bytes& gif) {
    std::vector<RawFrame> frames;
    size_t at = 6;
    auto need = [&](size_t n) {
        if (at + n > gif.size()) throw std::runtime_error("truncated GIF");
    };
    need(7);
    const uint8_t screenFlags = gif[at + 4];
    at += 7;
    const int globalDepth = (screenFlags & 0x80) ? (screenFlags & 7) + 1 : 0;
    if (globalDepth > 0) at += 3u << globalDepth;
    auto skipSubBlocks = [&](Bytes* copy) {
        for (;;) {
            need(1);
            const uint8_t n = gif[at];
            if (copy) copy->insert(copy->end(), gif.begin() + static_cast<long>(at),
                                   gif.begin() + static_cast<long>(at + 1 + n));
            at += 1 + n;
            if (n == 0) return;
        }
    };
    while (at < gif.size() && gif[at] != 0x3B) {
        const uint8_t introducer = gif[at++];
        if (introducer == 0x21) {
            ++at;  // label
            skipSubBlocks(nullptr);
        } else if (introducer == 0x2C) {
            need(10);
            RawFrame frame;
            auto word = [&](size_t offset) { return gif[at + offset] | (gif[at + offset + 1] << 8); };
            frame.left = word(0);
            frame.top = word(2);
            frame.width = word(4);
            frame.height = word(6);
            const uint8_t flags = gif[at + 8];
            frame.interlaced = (flags & 0x40) != 0;
            at += 9;
            frame.depth = globalDepth;
            if (flags & 0x80) {
                frame.depth = (flags & 7) + 1;
                at += 3u << frame.depth;
            }
            frame.data.push_back(gif[at++]);
            skipSubBlocks(&frame.data);
            frames.push_back(std::move(frame));
        } else {
            throw std::runtime_error("unexpected block in GIF");
        }
    }
    return frames;
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ANIMPAD_CORPUS_DIR))
        if (entry.path().extension() == ".gif") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // A test over the samples proves nothing over none of them.
    if (files.empty()) ADD_FAILURE() << "no sample GIFs in " << ANIMPAD_CORPUS_DIR;
    return files;
}

namespace {

struct MemoryInput {
    const Bytes* bytes;
    size_t at;
};

int ReadMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* input = static_cast<MemoryInput*>(file->UserData);
    const size_t n = std::min(static_cast<size_t>(count), input->bytes->size() - input->at);
    std::memcpy(buffer, input->bytes->data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

}  // namespace

std::vector<OracleFrame> GiflibIndices(const Bytes& gif) {
    MemoryInput input{&gif, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&input, ReadMemory, &error);
    if (file == nullptr) throw std::runtime_error("giflib cannot open the GIF");
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &error);
        throw std::runtime_error("giflib cannot decode the GIF");
    }
    std::vector<OracleFrame> frames;
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        OracleFrame frame;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.indices.assign(image.RasterBits,
                             image.RasterBits + static_cast<size_t>(frame.width) * frame.height);
        frames.push_back(std::move(frame));
    }
    DGifCloseFile(file, &error);
    return frames;
}

std::filesystem::path MakeTempDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("animpad-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

void GifBuilder::Word(int value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void GifBuilder::Table(const std::vector<uint32_t>& colors) {
    for (uint32_t rgb : colors) {
        bytes_.push_back(static_cast<uint8_t>(rgb >> 16));
        bytes_.push_back(static_cast<uint8_t>(rgb >> 8));
        bytes_.push_back(static_cast<uint8_t>(rgb));
    }
}

namespace {
uint8_t SizeField(size_t count) {
    uint8_t field = 0;
    while ((2u << field) < count) ++field;
    return field;
}
}  // namespace

GifBuilder& GifBuilder::Header(const char* signatureAndVersion) {
    bytes_.insert(bytes_.end(), signatureAndVersion, signatureAndVersion + 6);
    return *this;
}

GifBuilder& GifBuilder::Screen(int width, int height, const std::vector<uint32_t>& colors,
                               uint8_t background, uint8_t aspect) {
    Word(width);
    Word(height);
    bytes_.push_back(colors.empty() ? 0x70 : static_cast<uint8_t>(0xF0 | SizeField(colors.size())));
    bytes_.push_back(background);
    bytes_.push_back(aspect);
    Table(colors);
    return *this;
}

GifBuilder& GifBuilder::GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparentIndex) {
    Raw({0x21, 0xF9, 4, packed});
    Word(delay);
    Raw({transparentIndex, 0});
    return *this;
}

GifBuilder& GifBuilder::Comment(const std::vector<std::string>& lines) {
    Raw({0x21, 0xFE});
    for (const std::string& line : lines) {
        bytes_.push_back(static_cast<uint8_t>(line.size()));
        bytes_.insert(bytes_.end(), line.begin(), line.end());
    }
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Application(const std::string& identifier, const Bytes& firstSubBlock) {
    Raw({0x21, 0xFF, 11});
    bytes_.insert(bytes_.end(), identifier.begin(), identifier.end());
    bytes_.push_back(static_cast<uint8_t>(firstSubBlock.size()));
    Raw(firstSubBlock);
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::PlainText() {
    Raw({0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 2, 'h', 'i', 0});
    return *this;
}

GifBuilder& GifBuilder::Image(int left, int top, int width, int height, const Bytes& indices,
                              uint8_t minCodeSize, const std::vector<uint32_t>& localColors,
                              bool interlaced) {
    bytes_.push_back(0x2C);
    Word(left);
    Word(top);
    Word(width);
    Word(height);
    uint8_t flags = interlaced ? 0x40 : 0;
    if (!localColors.empty()) flags |= static_cast<uint8_t>(0x80 | SizeField(localColors.size()));
    bytes_.push_back(flags);
    Table(localColors);
    Raw(FrameData(minCodeSize, LzwEncodePayload(indices, minCodeSize)));
    return *this;
}

GifBuilder& GifBuilder::Trailer() {
    bytes_.push_back(0x3B);
    return *this;
}

Bytes TinyGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF1, 0, 0,  // screen 2 x 2, 4 colours
            0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF,  // white, red, lime, blue
            0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0,                       // image 2 x 2 at (0, 0)
            2, 3, 0x44, 0x34, 0x05, 0,                             // codes: clear 0 1 2 3 end
            0x3B};
}

#include "gif/frame_picture.h"
#include "gif/gif_image.h"

Bytes FrameIndices(TGIFFrame& frame) {
    TMemoryStream dib;
    BuildFrameDib(frame, dib);
    const uint8_t* file = dib.Memory();
    auto u32 = [&](int at) {
        return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                     file[at + 3] << 24);
    };
    const uint32_t offset = u32(10);
    const int width = static_cast<int>(u32(18)), height = static_cast<int>(u32(22));
    const int bits = file[28];
    const int64_t stride = (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
    Bytes indices;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = file + offset + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            indices.push_back(static_cast<uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) &
                                                   ((1 << bits) - 1)));
        }
    }
    return indices;
}

void LoadGif(TGIFImage& image, const Bytes& gif) {
    TReadOnlyMemoryStream stream(gif);
    image.ReadGifStream(stream);
}
