/*
 * Serialises an animation into GIF bytes by appending to one growing vector, so the order of the
 * calls is the order of the blocks in the file. Palette size, screen and delay are checked before
 * anything is written, and each frame is checked just before its own bytes. The table depth found
 * at the start sets both the header's size field and the LZW code size of each frame. A failed
 * check throws, and the partial output is lost with the local vector.
 */
#include "gifgen/gif_writer.h"

#include <stdexcept>
#include <string_view>

#include "gifgen/lzw_encoder.h"

namespace gifgen {
namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;

// The disposal method sits in bits 2 to 4 of the graphic control flags, hence the shift.
constexpr uint8_t kDisposeToBackground = 2 << 2;
constexpr uint8_t kHasTransparentIndex = 0x01;

// Low byte first, as GIF requires: 300 goes out as 0x2C, 0x01. Higher bits are dropped silently,
// so callers must keep values within 0 to 65535.
void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
    for (const char c : text) out.push_back(static_cast<uint8_t>(c));
}

// log2 of the table size, or 0 when the size is not a power of two from 2 to 256.
int TableDepth(size_t entries) {
    for (int depth = 1; depth <= 8; ++depth)
        if (entries == (size_t{1} << depth)) return depth;
    return 0;
}

void PutScreen(std::vector<uint8_t>& out, const AnimationStream& animation, int depth) {
    PutText(out, "GIF89a");
    PutWord(out, animation.screenWidth);
    PutWord(out, animation.screenHeight);
    // The format stores the depth less one: 128 colours give depth 7, field 6 and a packed byte of
    // 0xE6, whose top bit announces the global table.
    const int sizeField = depth - 1;
    out.push_back(static_cast<uint8_t>(0x80 | (sizeField << 4) | sizeField));
    out.push_back(0);  // background colour index
    out.push_back(0);  // square pixels
    for (const Rgb& colour : animation.palette) {
        out.push_back(colour.r);
        out.push_back(colour.g);
        out.push_back(colour.b);
    }
}

void PutLoopForever(std::vector<uint8_t>& out) {
    out.push_back(kExtensionIntroducer);
    out.push_back(kApplicationLabel);
    // Length of the identifier that follows; the later 3 counts the sub-block's id byte and loop
    // word, and the final 0 ends the extension.
    out.push_back(11);
    PutText(out, "NETSCAPE2.0");
    out.push_back(3);
    out.push_back(1);
    PutWord(out, 0);  // loop count 0: without end
    out.push_back(0);
}

void PutFrame(std::vector<uint8_t>& out, const AnimationStream& animation,
              const IndexedFrame& frame, int depth) {
    const FrameRect& rect = frame.rect;
    if (rect.left < 0 || rect.top < 0 || rect.width <= 0 || rect.height <= 0 ||
        rect.left + rect.width > animation.screenWidth ||
        rect.top + rect.height > animation.screenHeight)
        throw std::invalid_argument("frame rectangle outside the screen");
    // The rectangle check has already ruled out negative sides, so these casts cannot wrap.
    if (frame.indices.size() != static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height))
        throw std::invalid_argument("frame pixel count does not match its rectangle");
    for (uint8_t index : frame.indices)
        if (index >= animation.palette.size())
            throw std::invalid_argument("colour index outside the palette");

    out.push_back(kExtensionIntroducer);
    out.push_back(kGraphicControlLabel);
    // Four bytes follow: flags, the two-byte delay and the transparent index.
    out.push_back(4);
    out.push_back(kDisposeToBackground | kHasTransparentIndex);
    PutWord(out, animation.delayCentiseconds);
    out.push_back(0);  // transparent index: the background colour
    out.push_back(0);

    out.push_back(kImageSeparator);
    PutWord(out, rect.left);
    PutWord(out, rect.top);
    PutWord(out, rect.width);
    PutWord(out, rect.height);
    out.push_back(0);  // no local table, not interlaced

    // A GIF code size is at least 2 even for a two-colour table.
    const std::vector<uint8_t> data = EncodeLzwImageData(frame.indices, depth < 2 ? 2 : depth);
    // Nothing is added around this data, so it must already hold the code size byte, the
    // sub-blocks and their terminator.
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> WriteAnimatedGif(const AnimationStream& animation) {
    const int depth = TableDepth(animation.palette.size());
    if (depth == 0)
        throw std::invalid_argument("palette size must be a power of two from 2 to 256");
    if (animation.screenWidth <= 0 || animation.screenWidth > 0xFFFF ||
        animation.screenHeight <= 0 || animation.screenHeight > 0xFFFF)
        throw std::invalid_argument("screen size out of range");
    if (animation.delayCentiseconds < 0 || animation.delayCentiseconds > 0xFFFF)
        throw std::invalid_argument("frame delay out of range");

    std::vector<uint8_t> out;
    PutScreen(out, animation, depth);
    PutLoopForever(out);
    for (const IndexedFrame& frame : animation.frames) PutFrame(out, animation, frame, depth);
    out.push_back(kTrailer);
    return out;
}

}  // namespace gifgen
