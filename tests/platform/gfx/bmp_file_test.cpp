// Reading bitmap file images: depths, row order, colour tables, palettes, and every kind of
// malformed input refused without reading out of bounds.

#include <gtest/gtest.h>

#include <climits>

#include "gfx_test_support.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bmp_file.h"

namespace bmp_file_test {

// 2 x 2, 8 bits, two colours (red, blue), bottom row stored first.
const uint8_t kTwoByTwo[] = {
    'B', 'M', 70,  0, 0,   0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
    40,  0,   0,   0, 2,   0, 0, 0, 2, 0, 0,  0, 1, 0,
    8,   0,   0,   0, 0,   0,  // size, w, h, planes, bits
    8,   0,   0,   0, 0,   0, 0, 0, 0, 0, 0,  0, 2, 0,
    0,   0,   0,   0, 0,   0,        // image size ... colours
    0,   0,   255, 0, 255, 0, 0, 0,  // red, blue
    1,   0,   0,   0,                // bottom row: blue, red
    0,   1,   0,   0,                // top row: red, blue
};

// Selects the bitmap into a memory context and reads it with GetPixel, so indexed images come back
// as the colours of their table and not as indices. The size comes from the bitmap itself, and a
// bitmap of zero width or height gives an empty list.
std::vector<TColor> Pixels(const BitmapFileImage& image) {
    BitmapDC dc(image.bitmap);
    return ReadPixels(dc, image.bitmap->Width(), image.bitmap->Height());
}

const TColor R = clRed, G = clLime, U = clBlue, K = clBlack, W = clWhite;


// The expected list is in display order, top row first, while the file stores the bottom row
// first. Stored indices 1, 0 then 0, 1 become red, blue on the top row and blue, red below it.
TEST(BitmapFile, ReadsBottomUpRowsWithTheirColourTable) {
    const BitmapFileImage image = ReadBitmapFileImage(kTwoByTwo);
    EXPECT_EQ(image.bitmap->Format(), PixelFormat::Indexed8);
    EXPECT_EQ(Pixels(image), (std::vector<TColor>{R, U, U, R}));
    // With a count of 0 and no buffer the call only reports how many entries exist. It is an
    // ASSERT because the next lines read two entries.
    ASSERT_EQ(GetPaletteEntries(image.palette, 0, 0, nullptr), 2u);
    PALETTEENTRY entries[2];
    GetPaletteEntries(image.palette, 0, 2, entries);
    EXPECT_EQ(entries[0].peRed, 255);
    EXPECT_EQ(entries[1].peBlue, 255);
}

TEST(BitmapFile, ReadsEveryDepthInBothRowOrders) {
    // Three entries only, so the 4-bit case can hold an index past the end of its table: 0x2F
    // gives indices 2 and 15, which must read as blue and black.
    const std::vector<uint32_t> table = {PixelFromColor(R), PixelFromColor(G), PixelFromColor(U)};
    struct Case {
        const char* name;
        BmpBuilder file;
        PixelFormat format;
        std::vector<TColor> pixels;
    } cases[] = {
        {"1 bit bottom-up",
         {1, 3, 2, {PixelFromColor(R), PixelFromColor(U)}, {{0b01100000}, {0b10100000}}},
         PixelFormat::Indexed1,
         {U, R, U, R, U, U}},
        {"4 bits top-down, short table",
         {4, 3, -2, table, {{0x01, 0x20}, {0x2F, 0x00}}},
         PixelFormat::Indexed4,
         {R, G, U, U, K, R}},
        {"8 bits top-down", {8, 2, -1, table, {{2, 1}}}, PixelFormat::Indexed8, {U, G}},
        {"24 bits bottom-up",
         {24, 2, 2, {}, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}},
         PixelFormat::Rgb32,
         {U, W, R, G}},
        {"32 bits", {32, 1, 1, {}, {{0, 0, 255, 77}}}, PixelFormat::Rgb32, {R}},
    };
    // In the 1-bit case the first stored row, 011, is the bottom one, so the list starts with 101,
    // which is blue, red, blue. Pixels of 24 bits are stored blue, green, red: 0, 0, 255 is red.
    // The fourth byte of a 32-bit pixel, here 77, must not reach the colour.
    for (const Case& c : cases) {
        const BitmapFileImage image = ReadBitmapFileImage(c.file.Build());
        EXPECT_EQ(image.bitmap->Format(), c.format) << c.name;
        EXPECT_EQ(Pixels(image), c.pixels) << c.name;
        // A palette comes with the indexed formats only; for the others it must be null.
        EXPECT_EQ(image.palette != nullptr, IsIndexed(c.format)) << c.name;
    }
}

TEST(BitmapFile, HonoursColoursUsedAndLargerHeaders) {
    // The high four bits are the left pixel, so 0x12 means index 1, then index 2. With two colours
    // in use, index 2 lies outside the table and reads as black.
    BmpBuilder file{4, 2, 1, {PixelFromColor(G), PixelFromColor(U), PixelFromColor(R)}, {{0x12}}};
    file.colorsUsed = 2;  // the third table entry is not part of the table
    const BitmapFileImage image = ReadBitmapFileImage(file.Build());
    EXPECT_EQ(Pixels(image), (std::vector<TColor>{U, K}));
    EXPECT_EQ(GetPaletteEntries(image.palette, 0, 0, nullptr), 2u);

    BmpBuilder modern{8, 1, 1, {PixelFromColor(G)}, {{0}}};
    // Build fills the longer header with zeros and puts the colour table after it, so the reader
    // has to find the table by the header's stated size and not at a fixed 40 bytes.
    modern.infoSize = 124;
    EXPECT_EQ(Pixels(ReadBitmapFileImage(modern.Build())), (std::vector<TColor>{G}));
}

TEST(BitmapFile, RefusesMalformedImages) {
    // The base for the cases below. It is first shown to load, so a refusal of a changed copy
    // comes from the change alone.
    const BmpBuilder good{8, 2, 2, {0, 0xFFFFFF}, {{0, 1}, {1, 0}}};
    ASSERT_NO_THROW(ReadBitmapFileImage(good.Build()));
    auto with = [&](auto change) {
        BmpBuilder file = good;
        change(file);
        return file.Build();
    };
    std::vector<uint8_t> wrongSignature = good.Build();
    wrongSignature[1] = 'A';
    std::vector<uint8_t> offsetBeyondEnd = good.Build();
    // Bytes 10 to 13 hold the pixel offset, low byte first. It was 62 and becomes 0x7F0000F0,
    // still positive as a signed number but far past the end.
    offsetBeyondEnd[10] = 0xF0;
    offsetBeyondEnd[13] = 0x7F;
    std::vector<uint8_t> headerBeyondEnd = good.Build();
    headerBeyondEnd[15] = 0x10;  // a 4136-byte information header
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {'B', 'M'},
        wrongSignature,
        offsetBeyondEnd,
        with([](BmpBuilder& f) { f.infoSize = 12; }),
        headerBeyondEnd,
        with([](BmpBuilder& f) { f.planes = 2; }),
        with([](BmpBuilder& f) { f.bits = 16; }),
        with([](BmpBuilder& f) { f.bits = 0; }),
        with([](BmpBuilder& f) { f.compression = 1; }),
        with([](BmpBuilder& f) { f.width = -2; }),
        with([](BmpBuilder& f) { f.height = INT_MIN; }),
        with([](BmpBuilder& f) { f.height = 3; }),  // rows missing
        with([](BmpBuilder& f) {
            f.width = 0x7FFFFFFF;
            // The rows must go, because Build pads each one to the stride, which for this width is
            // 2147483648 bytes.
            f.rows.clear();
        }),  // rows far beyond the data
        with([](BmpBuilder& f) {
            f.table.clear();
            f.rows.clear();
            // With no rows to miss, the only thing left to refuse is the colour count: 200 entries
            // need 800 bytes and the file ends after its headers.
            f.height = 0;
            f.colorsUsed = 200;
        }),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_THROW(ReadBitmapFileImage(cases[i]), EInvalidGraphicOperation) << "case " << i;
    }
    // Cut short anywhere, the image is refused.
    const std::vector<uint8_t> whole = good.Build();
    // The whole file is 70 bytes. At length 69 only a padding byte of the last row is gone, and
    // even that must be refused.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        EXPECT_THROW(ReadBitmapFileImage(cut), EInvalidGraphicOperation) << "length " << length;
    }
    try {
        ReadBitmapFileImage({});
    } catch (const EInvalidGraphicOperation& failure) {
        EXPECT_STREQ(failure.what(), "Bitmap image is not valid");
    }
}

// A width of 0 gives a stride of 0, so the five rows take no bytes. The file is still valid and
// the height is kept.
TEST(BitmapFile, AnImageWithoutPixelsIsEmpty) {
    const BitmapFileImage image =
        ReadBitmapFileImage(BmpBuilder{8, 0, 5, {0}, {{}, {}, {}, {}, {}}}.Build());
    EXPECT_EQ(image.bitmap->Width(), 0);
    EXPECT_EQ(image.bitmap->Height(), 5);
}

}  // namespace bmp_file_test
