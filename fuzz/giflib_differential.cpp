#include "giflib_differential.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gif/lzw_decoder.h"
#include "platform/base/exceptions.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap_data.h"

namespace {

// Frames larger than this are skipped on both sides, as the fuzzer's frame limit does.
constexpr size_t kMaxPixels = size_t{1} << 16;

struct GiflibFrame {
    int width = 0;
    int height = 0;
    int depth = 8;  // bits of the frame's colour table (local, else global)
    bool decoded = false;
    std::vector<uint8_t> indices;  // rows in stream order, as giflib's line reader gives them
    std::vector<uint8_t> data;     // the code size byte and the sub-blocks giflib read
};

struct Input {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

int ReadInput(GifFileType* file, GifByteType* buffer, int count) {
    auto* input = static_cast<Input*>(file->UserData);
    const size_t n = std::min(static_cast<size_t>(count), input->bytes.size() - input->at);
    std::memcpy(buffer, input->bytes.data() + input->at, n);
    input->at += n;
    return static_cast<int>(n);
}

// giflib's reading of every image record up to its first failure: decoded when decode is true,
// else its encoded data as giflib reads it. An image it cannot read is the last one: after a
// failure giflib's position in the stream means nothing.
std::vector<GiflibFrame> GiflibFrames(std::span<const uint8_t> gif, bool decode) {
    std::vector<GiflibFrame> frames;
    Input input{gif};
    int error = 0;
    GifFileType* file = DGifOpen(&input, ReadInput, &error);
    if (file == nullptr) return frames;
    for (bool more = true; more;) {
        GifRecordType type;
        if (DGifGetRecordType(file, &type) != GIF_OK) break;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(file) != GIF_OK) {
                more = false;
                break;
            }
            GiflibFrame frame;
            frame.width = file->Image.Width;
            frame.height = file->Image.Height;
            const ColorMapObject* map =
                file->Image.ColorMap != nullptr ? file->Image.ColorMap : file->SColorMap;
            if (map != nullptr) frame.depth = map->BitsPerPixel;
            const size_t pixels = static_cast<size_t>(frame.width) * frame.height;
            if (decode && pixels > 0 && pixels <= kMaxPixels) {
                frame.indices.resize(pixels);
                frame.decoded =
                    DGifGetLine(file, frame.indices.data(), static_cast<int>(pixels)) == GIF_OK;
                more = frame.decoded;
            } else {
                int codeSize = 0;
                GifByteType* block = nullptr;
                more = DGifGetCode(file, &codeSize, &block) == GIF_OK;
                frame.data.push_back(static_cast<uint8_t>(codeSize));
                while (more && block != nullptr) {
                    frame.data.insert(frame.data.end(), block, block + 1 + block[0]);
                    more = DGifGetCodeNext(file, &block) == GIF_OK;
                }
                if (more) frame.data.push_back(0);
            }
            frames.push_back(std::move(frame));
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file, &code, &block) != GIF_OK) more = false;
            while (more && block != nullptr)
                if (DGifGetExtensionNext(file, &block) != GIF_OK) more = false;
            break;
        }
        default:
            more = false;
            break;
        }
    }
    DGifCloseFile(file, &error);
    return frames;
}

// How many pixels a frame's data gives before its first code that refers to an entry not yet
// defined: a code above the next free one, or a table code right after a clear code (or first).
// Such data is damaged; we decode it by our own rules (the old string and its first character),
// giflib by its own (it makes up the last character), so from there on the indices may differ.
// SIZE_MAX when there is no such code. data is the code size byte and the sub-blocks.
size_t PixelsBeforeUndefinedCode(const uint8_t* data, size_t size, size_t framePixels) {
    if (size == 0 || data[0] < 2 || data[0] > 9) return SIZE_MAX;
    const int codeSize = data[0];
    const uint32_t clear = 1u << codeSize;
    const uint32_t end = clear + 1;
    std::vector<uint32_t> lengths(4096, 1);
    size_t at = 1;
    size_t blockLeft = 0;
    uint64_t bits = 0;
    int count = 0;
    int width = codeSize + 1;
    uint32_t next = clear + 2;
    uint32_t old = 0;
    bool afterClear = true;
    size_t pixels = 0;
    while (pixels < framePixels) {
        while (count < width) {
            if (blockLeft == 0) {
                if (at >= size || data[at] == 0) return SIZE_MAX;
                blockLeft = data[at++];
            }
            if (at >= size) return SIZE_MAX;
            bits |= static_cast<uint64_t>(data[at++]) << count;
            count += 8;
            --blockLeft;
        }
        const uint32_t code = static_cast<uint32_t>(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            afterClear = true;
            continue;
        }
        if (code == end) return SIZE_MAX;
        if (afterClear) {
            if (code > end) return pixels;
            afterClear = false;
            pixels += 1;
            old = code;
            continue;
        }
        if (code > next) return pixels;
        const uint32_t length = code == next ? lengths[old] + 1 : lengths[code];
        if (next < 4096) {
            lengths[next] = lengths[old] + 1;
            if (++next >= (1u << width) && width < 12) ++width;
        }
        pixels += length;
        old = code;
    }
    return SIZE_MAX;
}

[[noreturn]] void Diverged(int frame, const std::string& what) {
    std::fprintf(stderr, "giflib differential: frame %d: %s\n", frame, what.c_str());
    std::abort();
}

}  // namespace

void CompareWithGiflib(std::span<const uint8_t> gif) {
    const std::vector<GiflibFrame> decoded = GiflibFrames(gif, true);
    const std::vector<GiflibFrame> encoded = GiflibFrames(gif, false);
    const size_t count = std::min(decoded.size(), encoded.size());
    for (size_t f = 0; f < count; ++f) {
        const int i = static_cast<int>(f);
        const GiflibFrame& theirs = decoded[f];
        const std::vector<uint8_t>& data = encoded[f].data;
        // A frame giflib could not decode, or whose data it could not read whole.
        if (!theirs.decoded || data.empty() || data.back() != 0) continue;
        const int32_t width = theirs.width;
        const int32_t height = theirs.height;
        const int64_t stride = DibRowStride(width, 8);
        // Stale bytes: the decoder writes every byte of the area.
        std::vector<uint8_t> pixels(static_cast<size_t>(stride * height), 0xA5);
        TReadOnlyMemoryStream stream(data);
        const uint8_t codeSize = data[0];
        const uint8_t depth = static_cast<uint8_t>(std::clamp(theirs.depth, 1, 8));
        std::string refusal;
        bool corrupted = false;
        try {
            corrupted = DecodeLzwImage(stream, pixels,
                                       {.Layout = {width, height, 8},
                                        .Interlaced = false,
                                        .Tolerant = true,
                                        .Depth = depth})
                            .Corrupted;
        } catch (const Exception& error) {
            refusal = error.Message();
        }
        const size_t pixelCount = static_cast<size_t>(width) * height;
        const size_t comparable =
            std::min(pixelCount, PixelsBeforeUndefinedCode(data.data(), data.size(), pixelCount));
        // Damage we accept and flag: a code size outside 2..9, or a loop among the entries,
        // which only codes referring to entries not yet defined can make.
        if (corrupted) {
            if (codeSize >= 2 && codeSize <= 9 && comparable == pixelCount)
                Diverged(i, "flagged as damaged with code size " + std::to_string(codeSize) +
                                " and no undefined code, giflib decodes it");
            continue;
        }
        // Our one refusal of data giflib decodes: no end code before the data runs out. The
        // pixels written until then must still agree.
        if (!refusal.empty() && refusal != "Stream read error")
            Diverged(i, "we refuse it (" + refusal + "), giflib decodes it");
        for (int32_t y = 0; y < height; ++y)
            for (int64_t x = width; x < stride; ++x)
                if (pixels[static_cast<size_t>(y * stride + x)] != 0)
                    Diverged(i, "row padding left unwritten in row " + std::to_string(y));
        const uint8_t mask = static_cast<uint8_t>((1u << depth) - 1);
        for (size_t k = 0; k < comparable; ++k) {
            const int32_t y = static_cast<int32_t>(k / static_cast<size_t>(width));
            const int32_t x = static_cast<int32_t>(k % static_cast<size_t>(width));
            const uint8_t ours = pixels[static_cast<size_t>((height - 1 - y) * stride + x)];
            const uint8_t their = theirs.indices[k];
            if (ours != (their & mask))
                Diverged(i, "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": ours " +
                                std::to_string(ours) + ", giflib's " + std::to_string(their) +
                                " (depth " + std::to_string(depth) + ")" +
                                (refusal.empty() ? "" : ", we refused: " + refusal));
        }
    }
}
