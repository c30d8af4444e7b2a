/*
 * Turns the bytes of a bitmap file into a bitmap object and, for indexed depths, a palette. Header
 * fields are read through ByteReader, which throws instead of leaving the span. They are validated
 * first, then the colour table is loaded, then the whole pixel block is bounds-checked, and only
 * after that is the bitmap created and filled row by row. Output rows run from the top down,
 * whichever order the file uses.
 */
#include "platform/gfx/bmp_file.h"

#include <cstring>
#include <limits>

#include "platform/base/exceptions.h"
#include "platform/gfx/dc_internal.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kMinInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0;

[[noreturn]] void Invalid() { throw EInvalidGraphicOperation(messages::kInvalidBitmap); }

// Little-endian reads that refuse to leave the data.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t U32(uint64_t offset) const {
        Require(offset, 4);
        return static_cast<uint32_t>(bytes_[offset]) | bytes_[offset + 1] << 8 |
               bytes_[offset + 2] << 16 | static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    }
    int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
    uint16_t U16(uint64_t offset) const {
        Require(offset, 2);
        return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    const uint8_t* At(uint64_t offset, uint64_t count) const {
        Require(offset, count);
        return bytes_.data() + offset;
    }

private:
    void Require(uint64_t offset, uint64_t count) const {
        // The subtraction runs only once offset is known to lie within the data, so it cannot
        // wrap, whereas offset + count could overflow for huge values. With 54 bytes, offset 52
        // and count 4 fail because 4 > 2.
        if (offset > bytes_.size() || count > bytes_.size() - offset) Invalid();
    }

    std::span<const uint8_t> bytes_;
};

}  // namespace

BitmapFileImage ReadBitmapFileImage(std::span<const uint8_t> bytes) {
    const ByteReader reader(bytes);
    if (bytes.size() < kFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') Invalid();
    const uint32_t pixelOffset = reader.U32(10);

    const uint32_t infoSize = reader.U32(kFileHeaderSize);
    if (infoSize < kMinInfoHeaderSize) Invalid();
    const int32_t width = reader.I32(kFileHeaderSize + 4);
    const int32_t storedHeight = reader.I32(kFileHeaderSize + 8);
    const uint16_t planes = reader.U16(kFileHeaderSize + 12);
    const uint16_t bitCount = reader.U16(kFileHeaderSize + 14);
    const uint32_t compression = reader.U32(kFileHeaderSize + 16);
    const uint32_t colorsUsed = reader.U32(kFileHeaderSize + 32);
    // The field reads above reach just 36 bytes into this header, so a larger declared size still
    // needs its own check.
    reader.At(kFileHeaderSize, infoSize);  // the whole information header must be there

    if (planes != 1 || compression != kUncompressed) Invalid();
    // The smallest 32-bit value has no positive counterpart, so negating it below would overflow.
    // A width or height of zero is accepted.
    if (width < 0 || storedHeight == std::numeric_limits<int32_t>::min()) Invalid();
    const bool topDown = storedHeight < 0;
    const int height = topDown ? -storedHeight : storedHeight;

    PixelFormat format;
    switch (bitCount) {
    case 1:
        format = PixelFormat::Indexed1;
        break;
    case 4:
        format = PixelFormat::Indexed4;
        break;
    case 8:
        format = PixelFormat::Indexed8;
        break;
    case 24:
    case 32:
        format = PixelFormat::Rgb32;
        break;
    default:
        Invalid();
    }

    // The colour table follows the information header; fewer entries than the depth allows
    // are fine (the missing ones read as black), more are ignored.
    std::vector<uint32_t> colorTable;
    if (IsIndexed(format)) {
        const uint32_t maxEntries = 1u << bitCount;
        // At 4 bits, a count of 0 or 20 gives 16 entries, while 5 stays 5.
        const uint32_t entries =
            colorsUsed == 0 || colorsUsed > maxEntries ? maxEntries : colorsUsed;
        const uint8_t* table =
            reader.At(uint64_t{kFileHeaderSize} + infoSize, uint64_t{entries} * 4);
        colorTable.resize(entries);
        for (uint32_t i = 0; i < entries; ++i) colorTable[i] = Load32(table + 4 * i) & 0xFFFFFF;
    }

    const auto fileStride = static_cast<uint64_t>(DibRowStride(width, bitCount));
    // One check covers all rows, so the copy loops below index without further tests.
    const uint8_t* rows = reader.At(pixelOffset, fileStride * static_cast<uint64_t>(height));

    BitmapFileImage image;
    image.bitmap = CreateFormatBitmap(format, width, height, colorTable);
    GdiBitmap& bitmap = *image.bitmap;
    for (int y = 0; y < height && width > 0; ++y) {
        // In a bottom-up file of height 3, output row 0 comes from file row 2.
        const uint8_t* in = rows + fileStride * static_cast<uint64_t>(topDown ? y : height - 1 - y);
        uint8_t* out = bitmap.Row(y);
        if (bitCount <= 8) {
            std::memcpy(out, in, static_cast<size_t>(fileStride));  // same row layout
        } else if (bitCount == 24) {
            for (int x = 0; x < width; ++x) {
                // File bytes run blue, green, red: 0x10, 0x20, 0x30 become 0x302010.
                Store32(out + 4 * x, in[3 * x] | in[3 * x + 1] << 8 | in[3 * x + 2] << 16);
            }
        } else {
            for (int x = 0; x < width; ++x) Store32(out + 4 * x, Load32(in + 4 * x) & 0xFFFFFF);
        }
    }
    if (!colorTable.empty()) image.palette = CreatePaletteFromPixels(colorTable);
    return image;
}
