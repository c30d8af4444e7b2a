// Frame pictures: the bitmap file image, its colour table, lazy building, failures and progress;
// colour-keyed drawing of frames and images.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gif/frame_picture.h"
#include "gif/gif_image.h"
#include "gif_test_util.h"
#include "platform/base/recursive_lock.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color_key_blit.h"

namespace {

uint32_t U32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24);
}

// A frame of the given depth and size whose pixels are indices (row by row), added to image.
TGIFFrame& AddFrame(TGIFImage& image, uint8_t depth, int width, int height, const Bytes& indices,
                    const std::vector<uint32_t>& colors) {
    auto frame = std::make_unique<TGIFFrame>(&image);
    TGIFItem& item = *frame->SharedItem();
    item.ColorDepth = depth;
    item.FrameSize = {width, height};
    item.FramePalette.EntryCount = static_cast<int32_t>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        item.FramePalette.Entries[i] = {static_cast<uint8_t>(colors[i] >> 16),
                                        static_cast<uint8_t>(colors[i] >> 8),
                                        static_cast<uint8_t>(colors[i])};
    const uint8_t codeSize = std::max<uint8_t>(2, depth);
    item.EncodedData.emplace(FrameData(codeSize, LzwEncodePayload(indices, codeSize)));
    image.AddFrame(std::move(frame));
    image.SetActiveFrame(0);
    return *image.FrameAt(image.FrameCount() - 1);
}

TEST(FramePicture, DibBitsForDepth) {
    const std::pair<int, int> valid[] = {{1, 1}, {2, 4}, {3, 4}, {4, 4},
                                         {5, 8}, {6, 8}, {7, 8}, {8, 8}};
    for (auto [depth, bits] : valid) EXPECT_EQ(DibBitsForDepth(static_cast<uint8_t>(depth)), bits);
    for (int depth : {0, 9, 255})
        EXPECT_EQ(FailureOf([&] { DibBitsForDepth(static_cast<uint8_t>(depth)); }),
                  "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2");
}

TEST(FramePicture, FillDibColorTableCopiesEntryCountModulo256) {
    GifPalette palette;
    for (int i = 0; i < 256; ++i)
        palette.Entries[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)};
    struct Case {
        int count;
        int copied;
    };
    for (const Case c : {Case{3, 3}, Case{256, 256}, Case{0, 256}, Case{257, 1}}) {
        palette.EntryCount = c.count;
        uint8_t area[1024];
        FillDibColorTable(palette, area);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* quad = area + 4 * i;
            if (i < c.copied) {
                EXPECT_EQ((Bytes{quad, quad + 4}),
                          (Bytes{uint8_t(i + 2), uint8_t(i + 1), uint8_t(i), 0}))
                    << i;
            } else {
                EXPECT_EQ((Bytes{quad, quad + 4}), (Bytes{128, 128, 128, 128})) << i;
            }
        }
    }
}

TEST(FramePicture, BitmapFileImageLayout) {
    struct Case {
        uint8_t depth;
        int width, height;
        int bits, stride, imageSize, fileSize;
    };
    const Case cases[] = {
        {7, 89, 88, 8, 92, 8096, 9174},  // the embedded animation's first frame
        {3, 5, 2, 4, 4, 8, 54 + 64 + 8},
        {1, 33, 3, 1, 8, 24, 54 + 8 + 24},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFFrame& frame =
            AddFrame(image, c.depth, c.width, c.height,
                     Bytes(static_cast<size_t>(c.width * c.height), 1), {0xFFFFFF, 0x000000});
        TMemoryStream stream;
        stream.WriteBuffer("stale", 5);
        BuildFrameDib(frame, stream);
        const uint8_t* f = stream.Memory();
        EXPECT_EQ(stream.Position(), 0);
        EXPECT_EQ(stream.Size(), c.fileSize);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(U32(f + 2), static_cast<uint32_t>(c.fileSize));
        EXPECT_EQ(U32(f + 10), 54u + 4u * (1u << c.bits));
        EXPECT_EQ(U32(f + 14), 40u);
        EXPECT_EQ(U32(f + 18), static_cast<uint32_t>(c.width));
        EXPECT_EQ(U32(f + 22), static_cast<uint32_t>(c.height));
        EXPECT_EQ(f[26] | f[27] << 8, 1);
        EXPECT_EQ(f[28] | f[29] << 8, c.bits);
        EXPECT_EQ(U32(f + 30), 0u);
        EXPECT_EQ(U32(f + 34), static_cast<uint32_t>(c.imageSize));
        for (int at = 38; at < 54; ++at) EXPECT_EQ(f[at], 0) << at;
        // Entries beyond the frame's two colours are mid grey.
        EXPECT_EQ(U32(f + 54 + 4), 0u);
        if (c.bits > 1) {
            EXPECT_EQ(U32(f + 54 + 8), 0x80808080u);
        }
    }
}

TEST(FramePicture, PicturesByDepth) {
    TGIFImage image;
    TBitmap* oneBit = AddFrame(image, 1, 3, 1, {0, 1, 0}, {0xFFFFFF, 0}).Picture();
    EXPECT_TRUE(oneBit->Monochrome());
    EXPECT_EQ(oneBit->HandleType(), bmDIB);
    TBitmap* fourBit = AddFrame(image, 3, 3, 1, {0, 5, 7}, {0xFF0000, 0x00FF00}).Picture();
    EXPECT_FALSE(fourBit->Monochrome());
    EXPECT_EQ(fourBit->Format(), PixelFormat::Rgb32);  // converted to the display format
    EXPECT_EQ(GetPaletteEntries(fourBit->Palette(), 0, 0, nullptr), 16u);
    // Indices beyond the table show the mid grey of the colour table.
    EXPECT_EQ(fourBit->Canvas()->Pixel(1, 0), RGB(128, 128, 128));
    EXPECT_EQ(fourBit->Canvas()->Pixel(0, 0), clRed);
    TBitmap* eightBit = AddFrame(image, 5, 2, 1, {0, 1}, {0, 0xFFFFFF}).Picture();
    EXPECT_EQ(GetPaletteEntries(eightBit->Palette(), 0, 0, nullptr), 256u);
    EXPECT_EQ(image.Palette(), oneBit->Palette());  // the active frame's
}

TEST(FramePicture, FrameWithoutDataOrTableOrTooLarge) {
    TGIFImage image;
    TGIFFrame& empty = *image.FrameAt(image.AppendFrame(nullptr));
    EXPECT_TRUE(empty.Picture()->Empty());
    EXPECT_EQ(empty.PictureWidth(), 0);

    TGIFFrame& noTable = AddFrame(image, 0, 2, 1, {0, 1}, {});
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(FailureOf([&] { noTable.Picture(); }),
                  "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2");

    TGIFFrame& huge = AddFrame(image, 8, 1, 1, {0}, {0});
    huge.SharedItem()->FrameSize = {65535, 65535};
    EXPECT_EQ(FailureOf([&] { huge.Picture(); }), "EOutOfMemory: Out of memory");

    TGIFFrame& noBytes = AddFrame(image, 8, 1, 1, {0}, {0});
    noBytes.SharedItem()->EncodedData->Clear();
    EXPECT_EQ(FailureOf([&] { noBytes.Picture(); }), "EReadError: Stream read error");
    EXPECT_TRUE(noBytes.PictureIfBuilt()->Empty());
}

TEST(FramePicture, CorruptionIsAddedAndFailuresRetryLater) {
    TGIFImage image;
    TGIFFrame& frame = AddFrame(image, 2, 2, 1, {1, 2}, {0, 0xFFFFFF, 0xFF0000, 0xFF});
    // Code size 1 is clamped and flagged: only the pixel after the clear code is written.
    frame.SharedItem()->EncodedData.emplace(
        FrameData(1, PackCodes({{4, 3}, {1, 3}, {1, 3}, {5, 3}})));
    EXPECT_FALSE(frame.DataCorrupted());
    frame.Picture();
    EXPECT_TRUE(frame.DataCorrupted());

    TGIFFrame& broken = AddFrame(image, 2, 2, 1, {1, 2}, {0, 0xFFFFFF});
    broken.SharedItem()->EncodedData.emplace(FrameData(2, PackCodes({{4, 3}, {1, 3}})));
    EXPECT_EQ(FailureOf([&] { broken.Picture(); }), "EInvalidGraphicOperation: Stream read error");
    EXPECT_FALSE(broken.DataCorrupted());
    EXPECT_TRUE(broken.PictureIfBuilt()->Empty());
    broken.SharedItem()->EncodedData.emplace(
        FrameData(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {5, 3}})));
    EXPECT_EQ(broken.Picture()->Width(), 2);  // an empty picture is built again on request
}

TEST(FramePicture, ProgressReachesTheOwnersListenerOnly) {
    TGIFImage image;
    TGIFFrame& frame = AddFrame(image, 8, 16, 16, Bytes(256, 3), {0});
    std::vector<TProgressStage> stages;
    image.SetOnProgress([&](TObject* sender, TProgressStage stage, int percent, bool redraw,
                            const TRect& rect, const std::string& message) {
        EXPECT_EQ(sender, &image);
        EXPECT_FALSE(redraw);
        EXPECT_EQ(rect, TRect{});
        EXPECT_TRUE(message.empty());
        EXPECT_LE(percent, 100);
        stages.push_back(stage);
    });
    frame.Picture();
    ASSERT_GE(stages.size(), 3u);
    EXPECT_EQ(stages.front(), TProgressStage::Starting);
    EXPECT_EQ(stages[1], TProgressStage::Running);
    EXPECT_EQ(stages.back(), TProgressStage::Ending);
}

TEST(FramePicture, ActivePictureOfAnImageWithoutFramesAddsAnEmptyOne) {
    TGIFImage image;
    int changes = 0;
    image.SetOnChange([&](TObject*) { ++changes; });
    TBitmap* picture = image.ActivePicture();
    EXPECT_TRUE(picture->Empty());
    EXPECT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.ActiveFrame(), 0);
    EXPECT_EQ(image.VersionTag(), Gif87a);
    EXPECT_EQ(changes, 1);
}

// A destination of 4 x 4 lime pixels to draw on.
std::unique_ptr<TBitmap> LimeCanvas() {
    auto dest = std::make_unique<TBitmap>();
    dest->SetSize(4, 4);
    dest->Canvas()->SetBrushColor(clLime);
    dest->Canvas()->FillRect(Rect(0, 0, 4, 4));
    return dest;
}

std::vector<TColor> Row(TBitmap& bitmap, int y) {
    std::vector<TColor> row;
    for (int x = 0; x < bitmap.Width(); ++x) row.push_back(bitmap.Canvas()->Pixel(x, y));
    return row;
}

TEST(ColorKeyedDrawing, LeavesOutEveryPixelOfTheKeyColour) {
    TGIFImage image;
    // Indices 1 and 3 are both red: keying on red leaves both out.
    TGIFFrame& frame =
        AddFrame(image, 2, 4, 1, {0, 1, 2, 3}, {0x0000FF, 0xFF0000, 0xFFFFFF, 0xFF0000});
    auto dest = LimeCanvas();
    int changing = 0;
    frame.Picture()->Canvas()->SetOnChanging([&](TObject*) { ++changing; });
    ColorKeyStretchBitmapRect(*dest->Canvas(), 0, 1, 4, 1, Rect(0, 0, 4, 1), *frame.Picture(),
                              clRed);
    EXPECT_EQ(Row(*dest, 1), (std::vector<TColor>{clBlue, clLime, clWhite, clLime}));
    EXPECT_EQ(Row(*dest, 0), std::vector<TColor>(4, clLime));
    EXPECT_EQ(changing, 0);  // reading the picture is no change of it
    EXPECT_TRUE(frame.Picture()->Canvas()->OnChanging());

    // Stretched to twice the size, from the right half of the source.
    ColorKeyStretchBitmap(*dest->Canvas(), *frame.Picture(), clRed, 0, 2, 4, 2, 2, 0, 2, 1);
    EXPECT_EQ(Row(*dest, 3), (std::vector<TColor>{clWhite, clWhite, clLime, clLime}));

    // A destination size below 1 draws at the bitmap's own size; clNone draws plainly.
    auto plain = LimeCanvas();
    ColorKeyStretchBitmap(*plain->Canvas(), *frame.Picture(), clNone, 0, 0, 0, -1, 0, 0, 0, 0);
    EXPECT_EQ(Row(*plain, 0), (std::vector<TColor>{clBlue, clRed, clWhite, clRed}));
    EXPECT_EQ(Row(*plain, 1), std::vector<TColor>(4, clLime));

    // clDefault keys on the bottom-left pixel (blue here).
    auto keyed = LimeCanvas();
    ColorKeyStretchBitmap(*keyed->Canvas(), *frame.Picture(), clDefault, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Row(*keyed, 0), (std::vector<TColor>{clLime, clRed, clWhite, clRed}));
}

TEST(ColorKeyedDrawing, MonochromePicturesAreKeyedOnWhite) {
    TGIFImage image;
    TGIFFrame& frame = AddFrame(image, 1, 4, 1, {0, 1, 1, 0}, {0x000000, 0xFFFFFF});
    ASSERT_TRUE(frame.Picture()->Monochrome());
    auto dest = LimeCanvas();
    ColorKeyStretchBitmap(*dest->Canvas(), *frame.Picture(), clBlack, 0, 0, 4, 1, 0, 0, 4, 1);
    EXPECT_EQ(Row(*dest, 0), (std::vector<TColor>{clBlack, clLime, clLime, clBlack}));
}

TEST(ColorKeyedDrawing, ImageDrawHonoursTheTransparencyFlag) {
    TGIFImage image;
    LoadGif(image, GifBuilder()
                       .Header()
                       .Screen(2, 1, {0xFFFFFF, 0xFF0000, 0, 0})
                       .GraphicControl(0x01, 0, 1)
                       .Image(0, 0, 2, 1, {0, 1})
                       .Trailer()
                       .Build());
    ASSERT_TRUE(image.HasTransparency());
    auto keyed = LimeCanvas();
    keyed->Canvas()->StretchDraw(Rect(0, 0, 2, 1), &image);
    EXPECT_EQ(Row(*keyed, 0), (std::vector<TColor>{clWhite, clLime, clLime, clLime}));

    image.SetTransparent(false);
    auto plain = LimeCanvas();
    plain->Canvas()->StretchDraw(Rect(0, 0, 2, 1), &image);
    EXPECT_EQ(Row(*plain, 0), (std::vector<TColor>{clWhite, clRed, clLime, clLime}));

    image.SetActiveFrame(-1);
    auto none = LimeCanvas();
    image.Draw(*none->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(Row(*none, 0), std::vector<TColor>(4, clLime));
    EXPECT_EQ(image.ActivePicture(), image.FrameAt(0)->Picture());
}

// Another thread may replace the bitmap's change handler under its canvas lock while a keyed
// draw waits for that lock; the draw must keep the new handler, not restore an older copy.
TEST(ColorKeyedDrawing, WaitsForTheCanvasLockBeforeTakingTheChangeHandler) {
    static std::atomic<bool> drawerWaits{false};
    drawerWaits = false;
    TRecursiveLock::SetWaitHook([] {
        drawerWaits = true;
        return false;  // then block in the plain way
    });
    int newHandlerCalls = 0;
    TBitmap source, target;
    source.SetSize(2, 2);
    target.SetSize(2, 2);
    TCanvas& sourceCanvas = *source.Canvas();
    std::thread drawer;
    {
        const TCanvasLock held(sourceCanvas);
        drawer = std::thread([&] {
            ColorKeyStretchBitmap(*target.Canvas(), source, clRed, 0, 0, 2, 2, 0, 0, 2, 2);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!drawerWaits && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        TRecursiveLock::SetWaitHook(nullptr);
        if (!drawerWaits) {
            ADD_FAILURE() << "the keyed draw never waited for the source's canvas lock";
        }
        sourceCanvas.SetOnChanging([&](TObject*) { ++newHandlerCalls; });
    }
    drawer.join();
    sourceCanvas.FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(newHandlerCalls, 1);
}

}  // namespace
