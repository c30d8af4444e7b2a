#include "gif_test_util.h"

#include <gif_lib.h>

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
