// The clipboard formats the GIF reader registers, on the real clipboard.

#include "platform/gtk/gtk_clipboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "gif/gif_image.h"
#include "platform/gtk/gtk_test_support.h"
#include "platform/vcl/ui_thread.h"

namespace {

// The smallest GIF: one white pixel.
const std::vector<uint8_t> kOnePixelGif = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44,
    0x01, 0x00, 0x3B,
};

class GtkClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGtkOnPrivateDisplayForTests();
        MarkUIThread();
        SetClipboard(&clipboard_);
    }
    void TearDown() override { SetClipboard(nullptr); }

    TGtkClipboard clipboard_;
};

TEST_F(GtkClipboardTest, GifFormatTravelsUnderAMimeTypeOfOurOwn) {
    EXPECT_EQ(TGtkClipboard::MimeTypeOf(GifClipboardFormat()), "application/x-animpad-gif-image");
    EXPECT_EQ(TGtkClipboard::MimeTypeOf(0x12345), "");

    std::vector<uint8_t> data = {0x23, 0x00, 0x00, 0x00};  // the length, then the stream
    data.insert(data.end(), kOnePixelGif.begin(), kOnePixelGif.end());
    clipboard_.SetData(GifClipboardFormat(), data);
    ASSERT_TRUE(clipboard_.HasFormat(GifClipboardFormat()));
    EXPECT_EQ(clipboard_.GetData(GifClipboardFormat()), data);
    EXPECT_FALSE(clipboard_.HasBitmap());

    TGIFImage image;
    image.ReadClipboardGif();
    EXPECT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.Width(), 1);
}

TEST_F(GtkClipboardTest, ClipboardWithoutTheFormatGivesNothing) {
    const TClipboardFormat other = RegisterClipboardFormat("Something Else");
    clipboard_.SetData(other, {1, 2, 3});
    EXPECT_FALSE(clipboard_.HasFormat(GifClipboardFormat()));
    EXPECT_EQ(clipboard_.GetData(GifClipboardFormat()), std::nullopt);
    EXPECT_EQ(clipboard_.GetData(other), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
