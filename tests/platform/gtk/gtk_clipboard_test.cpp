// The clipboard formats the GIF reader registers, on the real clipboard.

#include "platform/gtk/gtk_clipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "gif/gif_clipboard_format.h"
#include "gif/gif_image.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gtk/gtk_test_support.h"
#include "platform/vcl/ui_thread.h"

// A clipboard owner that offers a format and never delivers it, like a program that hangs.
struct SilentProvider {
    GdkContentProvider parent;
    GTask* pending;
};
struct SilentProviderClass {
    GdkContentProviderClass parent;
};
G_DEFINE_TYPE(SilentProvider, silent_provider, GDK_TYPE_CONTENT_PROVIDER)

static GdkContentFormats* SilentFormats(GdkContentProvider*) {
    static const char* kMimeTypes[] = {"application/x-animpad-gif-image"};
    return gdk_content_formats_new(kMimeTypes, 1);
}
static void SilentWrite(GdkContentProvider* provider, const char*, GOutputStream*, int,
                        GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    auto* self = reinterpret_cast<SilentProvider*>(provider);
    if (self->pending != nullptr) g_object_unref(self->pending);
    self->pending =
        g_task_new(provider, cancellable, callback, data);  // answered only when it goes
}
static gboolean SilentFinish(GdkContentProvider*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}
static void SilentDispose(GObject* object) {
    auto* self = reinterpret_cast<SilentProvider*>(object);
    if (self->pending != nullptr) {
        g_task_return_new_error(self->pending, G_IO_ERROR, G_IO_ERROR_CLOSED, "gone");
        g_clear_object(&self->pending);
    }
    G_OBJECT_CLASS(silent_provider_parent_class)->dispose(object);
}
static void silent_provider_class_init(SilentProviderClass* type) {
    G_OBJECT_CLASS(type)->dispose = SilentDispose;
    GDK_CONTENT_PROVIDER_CLASS(type)->ref_formats = SilentFormats;
    GDK_CONTENT_PROVIDER_CLASS(type)->write_mime_type_async = SilentWrite;
    GDK_CONTENT_PROVIDER_CLASS(type)->write_mime_type_finish = SilentFinish;
}
static void silent_provider_init(SilentProvider* self) { self->pending = nullptr; }

namespace {

// The smallest GIF: one white pixel.
const std::vector<uint8_t> kOnePixelGif = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
    0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B,
};

class GtkClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGtkForTests();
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

// An image on the clipboard comes as a bitmap, its see-through parts shown over white as a
// bitmap without alpha would show them.
TEST_F(GtkClipboardTest, AnImageComesAsABitmapOverWhite) {
    EXPECT_FALSE(clipboard_.HasBitmap()) << "left over from before";
    // Premultiplied B, G, R, A: opaque red, opaque blue, clear, half-covering green.
    static const uint8_t kPixels[] = {0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 128, 0, 128};
    GBytes* bytes = g_bytes_new_static(kPixels, sizeof kPixels);
    GdkTexture* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, 8);
    gdk_clipboard_set_texture(gdk_display_get_clipboard(gdk_display_get_default()), texture);
    g_object_unref(texture);
    g_bytes_unref(bytes);

    ASSERT_TRUE(clipboard_.HasBitmap());
    EXPECT_FALSE(clipboard_.HasFormat(GifClipboardFormat()));
    const std::unique_ptr<TBitmap> bitmap = clipboard_.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 2);
    ASSERT_EQ(bitmap->Height(), 2);
    EXPECT_EQ(bitmap->Canvas()->Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(bitmap->Canvas()->Pixel(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(bitmap->Canvas()->Pixel(0, 1), RGB(255, 255, 255));
    EXPECT_EQ(bitmap->Canvas()->Pixel(1, 1), RGB(127, 255, 127));
}

TEST_F(GtkClipboardTest, NoImageGivesNoBitmap) {
    clipboard_.SetData(GifClipboardFormat(), {1, 2, 3});
    EXPECT_FALSE(clipboard_.HasBitmap());
    EXPECT_EQ(clipboard_.GetBitmap(), nullptr);
}

// An owner that never answers counts as an empty clipboard after the read's time-out, and the
// clipboard works again afterwards.
TEST_F(GtkClipboardTest, AnOwnerThatNeverAnswersGivesNothingAfterTheTimeOut) {
    GdkContentProvider* silent =
        GDK_CONTENT_PROVIDER(g_object_new(silent_provider_get_type(), nullptr));
    gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), silent);
    g_object_unref(silent);
    // The same wait as the default one, only shorter.
    constexpr auto kTimeout = std::chrono::milliseconds(300);
    TGtkClipboard clipboard(kTimeout);
    ASSERT_TRUE(clipboard.HasFormat(GifClipboardFormat()));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(clipboard.GetData(GifClipboardFormat()), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kTimeout) << "it gave up before its time";

    clipboard.SetData(GifClipboardFormat(), {4, 5, 6});
    EXPECT_EQ(clipboard.GetData(GifClipboardFormat()), (std::vector<uint8_t>{4, 5, 6}));
}

}  // namespace
