// The backdrop colour a GIF's screen descriptor names: an entry of the global table, up to and
// including its last one; an index past the table, or no table, names none.

#include <gtest/gtest.h>

#include "gif/gif_image.h"
#include "gif_test_util.h"

namespace gif_backdrop_test {

// A table of count entries, entry i being 0x10 * i + 1 in each of red, green and blue but with
// its blue byte unlike the rest, so that a neighbouring entry never reads the same.
std::vector<uint32_t> Table(int count) {
    std::vector<uint32_t> colors;
    for (int i = 0; i < count; ++i) {
        const uint32_t level = static_cast<uint32_t>(i) & 0xFF;
        colors.push_back(level << 16 | level << 8 | (0xFF - level));
    }
    return colors;
}

// Entry i of Table() as a colour value: red in the low byte.
TColor EntryColor(int i) { return static_cast<TColor>((0xFF - i) << 16 | i << 8 | i); }

TEST(GifBackdropTest, TheBackgroundIndexNamesAnEntryOfTheGlobalTableOrNone) {
    const struct {
        int entries;  // 0: no global table
        int background;
        TColor backdrop;
    } cases[] = {
        {4, 0, EntryColor(0)},   {4, 3, EntryColor(3)},     {4, 4, clNone},
        {4, 255, clNone},        {2, 1, EntryColor(1)},     {2, 2, clNone},
        {256, 255, EntryColor(255)}, {0, 0, clNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, background " << c.background);
        const Bytes gif = GifBuilder()
                              .Header()
                              .Screen(2, 2, Table(c.entries), static_cast<uint8_t>(c.background))
                              .Trailer()
                              .Build();
        TGIFImage image;
        LoadGif(image, gif);
        EXPECT_EQ(image.BackdropColor(), c.backdrop);
    }
}

}  // namespace gif_backdrop_test
