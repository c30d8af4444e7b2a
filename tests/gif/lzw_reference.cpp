#include "lzw_reference.h"

#include <cstring>
#include <vector>

#include "platform/base/exceptions.h"

namespace {

constexpr uint16_t kNoMoreData = 0xFFFF;

struct WindowReader {
    uint32_t bitPosition = 0;
    int32_t bitLimit = 0;
    uint8_t window[260] = {};
    int codeWidth = 0;
    uint32_t codeMask = 0;
};

uint16_t ReadCode(WindowReader& r, TStream& data) {
    while (r.bitPosition + r.codeWidth > static_cast<uint32_t>(r.bitLimit) &&
           data.Position() < data.Size()) {
        const uint32_t i = r.bitPosition / 8;
        std::memmove(r.window, r.window + i, 3);
        r.bitPosition %= 8;
        r.bitLimit -= static_cast<int32_t>(8 * i);
        uint8_t n = 0;
        data.ReadBuffer(&n, 1);
        if (n > 0) data.ReadBuffer(r.window + r.bitLimit / 8, n);
        r.bitLimit += 8 * n;
    }
    if (r.bitPosition + r.codeWidth > static_cast<uint32_t>(r.bitLimit)) return kNoMoreData;
    const uint32_t i = r.bitPosition / 8;
    uint32_t value = r.window[i] + 256u * r.window[i + 1];
    if (r.codeWidth > 8) value += 65536u * r.window[i + 2];
    value >>= r.bitPosition % 8;
    r.bitPosition += r.codeWidth;
    return static_cast<uint16_t>(value & r.codeMask);
}

struct Writer {
    int32_t w, h, x = 0, y = 0;
    int b, pass = 0;
    bool interlaced;
    int64_t stride;
    uint8_t* area;
    uint8_t* row;
};

int32_t NextRow(int32_t y, int32_t h, int& pass) {
    if (pass == 0 || pass == 1)
        y += 8;
    else if (pass == 2)
        y += 4;
    else
        y += 2;
    if (y < h) return y;
    if (pass == 0) {
        pass = 1;
        y = 4;
        if (h > 4) return 4;
    }
    if (pass == 1) {
        pass = 2;
        y = 2;
        if (h > 2) return 2;
    }
    if (pass == 2) {
        pass = 3;
        return 1;
    }
    return y;
}

void Put(Writer& wr, uint8_t value) {
    if (wr.y >= wr.h) return;
    if (wr.w > 0) {  // a width of 0 has no bytes to store into
        switch (wr.b) {
        case 8:
            wr.row[wr.x] = value;
            break;
        case 4:
            if (wr.x % 2 == 0)
                wr.row[wr.x / 2] = static_cast<uint8_t>(value * 16);
            else
                wr.row[wr.x / 2] |= value;
            break;
        case 1:
            if (wr.x % 8 == 0)
                wr.row[wr.x / 8] = static_cast<uint8_t>(value * 128);
            else
                wr.row[wr.x / 8] |= static_cast<uint8_t>(value << (7 - wr.x % 8));
            break;
        default:
            break;
        }
    }
    wr.x += 1;
    if (wr.x < wr.w) return;
    wr.x = 0;
    wr.y = wr.interlaced ? NextRow(wr.y, wr.h, wr.pass) : wr.y + 1;
    if (wr.y < wr.h) wr.row = wr.area + (wr.h - 1 - wr.y) * wr.stride;
}

}  // namespace

LzwDecodeResult ReferenceDecodeLzwImage(TStream& data, std::span<uint8_t> pixels,
                                        const LzwDecodeOptions& options) {
    const LzwLayout& layout = options.Layout;
    const bool interlaced = options.Interlaced, tolerant = options.Tolerant;
    const uint8_t depth = options.Depth;
    const DecodeProgressCallback& progress = options.Progress;
    bool corrupted = false;
    std::vector<uint16_t> prefixTable(4096), suffixTable(4096), outputStack(4097);
    if (progress) progress(DecodeStage::Starting, 0, "");
    try {
        const uint32_t m = (1u << depth) - 1;
        uint8_t s = 0;
        data.ReadBuffer(&s, 1);
        if (s < 2 || s > 9) {
            if (!tolerant) throw EInvalidGraphicOperation("GIF code size not in range 2 to 9");
            corrupted = true;
            s = s < 2 ? 2 : 9;
        }
        WindowReader r;
        r.codeWidth = s + 1;
        r.codeMask = (1u << r.codeWidth) - 1;
        const uint16_t c = static_cast<uint16_t>(1u << s), e = c + 1, f = c + 2;
        uint16_t n = f;
        uint32_t l = 1u << (s + 1);
        Writer wr{layout.Width,
                  layout.Height,
                  0,
                  0,
                  layout.BitsPerPixel,
                  0,
                  interlaced,
                  DibRowStride(layout.Width, layout.BitsPerPixel),
                  pixels.data(),
                  nullptr};
        if (wr.h > 0) wr.row = wr.area + (wr.h - 1) * wr.stride;
        uint16_t oldCode = 0, firstChar = 0;
        bool tableFull = false;

        auto report = [&] {
            if (data.Size() > 0 && progress)
                progress(DecodeStage::Running,
                         static_cast<uint8_t>(static_cast<double>(data.Position()) /
                                              static_cast<double>(data.Size()) * 100),
                         "");
        };
        uint16_t code = ReadCode(r, data);
        if (code != c && code != e && code != kNoMoreData && wr.y < wr.h) {
            // No clear code first: the first code is taken as the one after a clear code.
            oldCode = code;
            firstChar = static_cast<uint16_t>(code & m);
            Put(wr, static_cast<uint8_t>(firstChar));
            code = ReadCode(r, data);
            report();
        }
        while (code != e && code != kNoMoreData && wr.y < wr.h) {
            if (code == c) {
                r.codeWidth = s + 1;
                l = 1u << r.codeWidth;
                r.codeMask = l - 1;
                n = f;
                code = ReadCode(r, data);
                if (code == c) continue;  // clear codes in a row: each one resets again
                oldCode = code;
                if (code == kNoMoreData || code == e) break;  // an end code is not a pixel
                firstChar = static_cast<uint16_t>(code & m);
                Put(wr, static_cast<uint8_t>(firstChar));
                tableFull = false;
            } else {
                const uint16_t incoming = code;
                int stackCount = 0;
                uint16_t current = code;
                if (code >= n) {
                    current = oldCode;
                    outputStack[stackCount++] = firstChar;
                }
                while (current >= c) {
                    if (stackCount > 4096) {
                        if (!tolerant)
                            throw EInvalidGraphicOperation("GIF encoded data is corrupt");
                        corrupted = true;
                        break;
                    }
                    outputStack[stackCount++] = suffixTable[current];
                    current = prefixTable[current];
                }
                if (corrupted) break;
                firstChar = static_cast<uint16_t>(current & m);
                outputStack[stackCount++] = firstChar;
                while (stackCount > 0) Put(wr, static_cast<uint8_t>(outputStack[--stackCount]));
                if (!tableFull) {
                    prefixTable[n] = oldCode;
                    suffixTable[n] = firstChar;
                    n++;
                    if (n >= l) {
                        if (r.codeWidth == 12) {
                            tableFull = true;
                        } else {
                            r.codeWidth++;
                            l *= 2;
                            r.codeMask = (1u << r.codeWidth) - 1;
                        }
                    }
                }
                oldCode = incoming;
            }
            code = ReadCode(r, data);
            report();
        }
        if (code == kNoMoreData) throw EInvalidGraphicOperation("Stream read error");
    } catch (const std::exception& error) {
        if (progress) progress(DecodeStage::Ending, 0, error.what());
        throw;
    }
    if (progress) progress(DecodeStage::Ending, 100, "");
    return {.Corrupted = corrupted};
}
