// The image model: defaults, colour-table helpers, loop blocks, sharing by reference counting,
// copies between images and frames, comments and the canvas size.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "gif/gif_extension.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif_test_util.h"
#include "platform/gfx/bitmap.h"

namespace {

TEST(GifImageModel, NewImageIsEmptyWithDefaults) {
    TGIFImage image;
    EXPECT_EQ(image.FrameCount(), 0);
    EXPECT_EQ(image.ActiveFrame(), -1);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.LogicalWidth(), 0);
    EXPECT_EQ(image.ActiveWidth(), 0);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_FALSE(image.HasTransparency());
    EXPECT_TRUE(image.Transparent());
    EXPECT_EQ(image.BackdropColor(), clNone);
    EXPECT_EQ(image.LoopCount(), 1);
    EXPECT_FALSE(image.IsLooping());
    EXPECT_EQ(image.VersionTag(), GifVersionNone);
    EXPECT_EQ(image.SharedHeader()->HolderCount(), 1);
    EXPECT_EQ(image.Palette(), nullptr);
}

TEST(GifImageModel, DepthForColorCount) {
    const std::pair<int, int> valid[] = {{2, 1},  {4, 2},  {8, 3},   {16, 4},
                                         {32, 5}, {64, 6}, {128, 7}, {256, 8}};
    for (auto [count, depth] : valid)
        EXPECT_EQ(DepthForColorCount(static_cast<uint16_t>(count)), depth);
    for (int count : {0, 1, 3, 6, 100, 512, 1024})
        EXPECT_EQ(FailureOf([&] { DepthForColorCount(static_cast<uint16_t>(count)); }),
                  "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2")
            << count;
}

TEST(GifImageModel, PaletteIndexOfColorFindsTheFirstEntryWithinTheCount) {
    GifPalette palette;
    palette.EntryCount = 10;
    palette.Entries[3] = {255, 0, 0};
    palette.Entries[9] = {255, 0, 0};
    palette.Entries[5] = {255, 255, 255};
    palette.Entries[12] = {0, 0, 255};  // beyond EntryCount
    EXPECT_EQ(PaletteEntryColor(palette.Entries[3]), clRed);
    EXPECT_EQ(PaletteIndexOfColor(palette, clRed), 3);
    EXPECT_EQ(PaletteIndexOfColor(palette, clNone), -1);
    EXPECT_EQ(PaletteIndexOfColor(palette, clBlue), -1);
    EXPECT_EQ(PaletteIndexOfColor(palette, clWindow), 5);  // system colour resolved to white
    EXPECT_EQ(PaletteIndexOfColor(palette, RGB(0, 0, 0)), 0);
    // Values that are not plain colours name no entry, whatever their low bits hold.
    for (TColor notPlain :
         {PaletteRelative(clRed), clDefault, clDefault | clRed,
          static_cast<TColor>(0x01000000 | clRed), static_cast<TColor>(0x80000003),
          static_cast<TColor>(0x80000100 | 5), static_cast<TColor>(0xFF000005)})
        EXPECT_EQ(PaletteIndexOfColor(palette, notPlain), -1) << std::hex << notPlain;
}

TEST(GifImageModel, IsLoopBlock) {
    struct Case {
        const char* name;
        GifExtensionKind kind;
        uint8_t blockSize;
        const char* identifier;
        std::optional<std::string> firstSubBlock;
        bool expected;
    };
    const std::string loop("\x01\x00\x00", 3);
    const Case cases[] = {
        {"NETSCAPE2.0", ExtApplication, 11, "NETSCAPE2.0", loop, true},
        {"ANIMEXTS1.0", ExtApplication, 11, "ANIMEXTS1.0", loop, true},
        {"first byte 2", ExtApplication, 11, "NETSCAPE2.0", std::string("\x02\x00\x00", 3), false},
        {"first sub-block of 2 bytes", ExtApplication, 11, "NETSCAPE2.0",
         std::string("\x01\x00", 2), false},
        {"block size 12", ExtApplication, 12, "NETSCAPE2.0", loop, false},
        {"block size 0 with any identifier", ExtApplication, 0, "XXXXXXXXXXX", loop, true},
        {"block size 8 compares 8 bytes", ExtApplication, 8, "NETSCAPEx.y", loop, true},
        {"other identifier", ExtApplication, 11, "NETSCAPE2.1", loop, false},
        {"no sub-blocks", ExtApplication, 11, "NETSCAPE2.0", std::nullopt, false},
        {"not an application extension", ExtComment, 11, "NETSCAPE2.0", loop, false},
    };
    for (const Case& c : cases) {
        TExtension extension;
        extension.Kind = c.kind;
        extension.BlockHeader[0] = c.blockSize;
        std::memcpy(extension.BlockHeader.data() + 1, c.identifier, 11);
        if (c.firstSubBlock)
            extension.SubBlocks = std::make_unique<TStringList>(TStringList{*c.firstSubBlock});
        EXPECT_EQ(IsLoopBlock(extension), c.expected) << c.name;
    }
}

TEST(GifImageModel, CopiesShareHeaderAndEncodedDataUntilReset) {
    TGIFImage original;
    LoadGif(original, TinyGif());
    {
        TGIFImage copy;
        copy.AssignFrom(&original);
        EXPECT_TRUE(copy.SharesDataWith(&original));
        EXPECT_TRUE(original.SharesDataWith(&copy));
        EXPECT_TRUE(original.SharesDataWith(&original));
        EXPECT_EQ(original.SharedHeader()->HolderCount(), 2);
        EXPECT_EQ(original.FrameAt(0)->SharedItem(), copy.FrameAt(0)->SharedItem());
        EXPECT_EQ(original.FrameAt(0)->SharedItem()->HolderCount(), 2);
        EXPECT_NE(copy.FrameAt(0)->PictureIfBuilt(), original.FrameAt(0)->PictureIfBuilt());
        EXPECT_EQ(copy.CanvasWidth(), 2);
        EXPECT_EQ(copy.ActiveFrame(), 0);

        copy.ResetImage();
        EXPECT_FALSE(copy.SharesDataWith(&original));
        EXPECT_FALSE(original.SharesDataWith(&copy));
        EXPECT_EQ(original.SharedHeader()->HolderCount(), 1);
        EXPECT_EQ(original.FrameAt(0)->SharedItem()->HolderCount(), 1);
    }
    TBitmap bitmap;
    EXPECT_FALSE(original.SharesDataWith(&bitmap));
}

TEST(GifImageModel, CopyOntoItselfChangesNothing) {
    TGIFImage image;
    LoadGif(image, TinyGif());
    int changes = 0;
    image.SetOnChange([&](TObject*) { ++changes; });
    TGIFData* header = image.SharedHeader();
    image.AssignFrom(&image);
    EXPECT_EQ(image.SharedHeader(), header);
    EXPECT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(changes, 0);
}

TEST(GifImageModel, AppendFrameRaisesTheVersion) {
    TGIFImage image;
    TBitmap empty;
    EXPECT_EQ(image.AppendFrame(&empty), 0);
    EXPECT_EQ(image.VersionTag(), Gif87a);
    EXPECT_EQ(image.AppendFrame(&empty), 1);
    EXPECT_EQ(image.VersionTag(), Gif89a);
    EXPECT_EQ(image.ActiveFrame(), 1);
}

TEST(GifImageModel, HasLocalPaletteFollowsWhereAFrameIsCopiedFrom) {
    TGIFImage source;
    LoadGif(source, GifBuilder()
                        .Header()
                        .Screen(2, 1, {0xFFFFFF, 0})
                        .Image(0, 0, 2, 1, {0, 1})
                        .Image(0, 0, 2, 1, {1, 0}, 2, {0xFF0000, 0x00FF00})
                        .Trailer()
                        .Build());
    ASSERT_EQ(source.FrameCount(), 2);
    ASSERT_FALSE(source.FrameAt(0)->HasLocalPalette());
    ASSERT_TRUE(source.FrameAt(1)->HasLocalPalette());

    TGIFFrame sameImage(&source);
    sameImage.AssignFrom(source.FrameAt(0));
    EXPECT_FALSE(sameImage.HasLocalPalette());

    TGIFImage other;
    TGIFFrame otherImage(&other);
    otherImage.AssignFrom(source.FrameAt(0));
    EXPECT_TRUE(otherImage.HasLocalPalette());

    TGIFImage copy;
    copy.AssignFrom(&source);
    EXPECT_FALSE(copy.FrameAt(0)->HasLocalPalette());
    EXPECT_TRUE(copy.FrameAt(1)->HasLocalPalette());
}

TEST(GifImageModel, SizeCannotBeSetAndFrameIndexIsChecked) {
    TGIFImage image;
    LoadGif(image, TinyGif());
    const std::string resize = "EInvalidGraphicOperation: Cannot change the Size of a GIF image";
    EXPECT_EQ(FailureOf([&] { image.SetWidth(image.Width()); }), resize);
    EXPECT_EQ(FailureOf([&] { image.SetHeight(7); }), resize);
    EXPECT_EQ(FailureOf([&] { image.FrameAt(5); }), "EListError: List index out of bounds (5)");
    EXPECT_EQ(FailureOf([&] { image.FrameAt(-1); }), "EListError: List index out of bounds (-1)");
}

TEST(GifImageModel, UnsupportedCopiesFailWithClassNames) {
    TGIFImage image;
    TExtension extension;
    EXPECT_EQ(FailureOf([&] { image.AssignFrom(&extension); }),
              "EConvertError: Cannot assign a TExtension to a TGIFImage");
    EXPECT_EQ(FailureOf([&] { image.AssignInto(&extension); }),
              "EConvertError: Cannot assign a TGIFImage to a TExtension");
    TGIFFrame frame(&image);
    EXPECT_EQ(FailureOf([&] { extension.AssignFrom(&frame); }),
              "EConvertError: Cannot assign a TGIFFrame to a TExtension");
}

TEST(GifImageModel, RecomputeCanvasSizeSpansAllFrames) {
    TGIFImage image;
    Bytes wide(94, 1), narrow(67, 2);
    LoadGif(image, GifBuilder()
                       .Header()
                       .Screen(1, 1, {0, 0xFFFFFF, 0xFF0000, 0x00FF00})
                       .Image(8, 0, 94, 1, wide)
                       .Image(37, 3, 67, 1, narrow)
                       .Trailer()
                       .Build());
    EXPECT_EQ(image.CanvasWidth(), 1);  // the reader keeps the screen's size
    image.RecomputeCanvasSize();
    EXPECT_EQ(image.CanvasWidth(), 104);
    EXPECT_EQ(image.CanvasHeight(), 4);
}

TEST(GifImageModel, FrameCommentsAreMadeOnDemandAndCopiedWithFrames) {
    TGIFImage image;
    LoadGif(image, TinyGif());
    TGIFFrame& frame = *image.FrameAt(0);
    EXPECT_EQ(frame.FrameComment(false), nullptr);
    TStringList* lines = frame.FrameComment(true);
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->empty());
    frame.SetFrameComment({"first", "second"});
    EXPECT_EQ(*frame.FrameComment(false), (TStringList{"first", "second"}));
    frame.SetFrameComment(*frame.FrameComment(false));  // from its own lines
    EXPECT_EQ(*frame.FrameComment(false), (TStringList{"first", "second"}));

    TGIFFrame copy(&image);
    copy.AssignFrom(&frame);
    ASSERT_NE(copy.FrameComment(false), nullptr);
    EXPECT_EQ(*copy.FrameComment(false), (TStringList{"first", "second"}));
    EXPECT_EQ(copy.ExtensionList()->size(), 1u);  // only the comment comes along
}

TEST(GifImageModel, ExtensionCopyKeepsOwnSubBlocksWhenTheSourceHasNone) {
    TExtension source;
    source.Kind = ExtGraphicControl;
    source.BlockHeader[0] = 4;
    TExtension target;
    target.Kind = ExtComment;
    target.SubBlocks = std::make_unique<TStringList>(TStringList{"kept"});
    target.AssignFrom(&source);
    EXPECT_EQ(target.Kind, ExtGraphicControl);
    EXPECT_EQ(target.BlockHeader[0], 4);
    EXPECT_EQ(*target.SubBlocks, TStringList{"kept"});
    source.SubBlocks = std::make_unique<TStringList>(TStringList{"a", "b"});
    target.AssignFrom(&source);
    EXPECT_EQ(*target.SubBlocks, (TStringList{"a", "b"}));
    target.AssignFrom(&target);
    EXPECT_EQ(*target.SubBlocks, (TStringList{"a", "b"}));
}

TEST(GifImageModel, ImageCopiesFromFramesBitmapsAndNothing) {
    TGIFImage source;
    LoadGif(source, GifBuilder()
                        .Header()
                        .Screen(3, 1, {0xFFFFFF, 0}, 1, 49)
                        .Image(0, 0, 3, 1, {0, 1, 0})
                        .Trailer()
                        .Build());
    TGIFImage fromFrame;
    fromFrame.AssignFrom(source.FrameAt(0));
    EXPECT_EQ(fromFrame.FrameCount(), 1);
    EXPECT_EQ(fromFrame.VersionTag(), Gif87a);
    EXPECT_EQ(fromFrame.SharedHeader()->PixelAspect, 49);
    EXPECT_EQ(fromFrame.SharedHeader()->GlobalPalette, source.SharedHeader()->GlobalPalette);
    EXPECT_EQ(fromFrame.CanvasWidth(), 3);
    EXPECT_EQ(fromFrame.FrameAt(0)->SharedItem(), source.FrameAt(0)->SharedItem());

    TBitmap empty;
    TGIFImage fromBitmap;
    fromBitmap.AssignFrom(&empty);
    EXPECT_EQ(fromBitmap.FrameCount(), 1);
    EXPECT_EQ(fromBitmap.VersionTag(), Gif87a);
    EXPECT_EQ(fromBitmap.CanvasWidth(), 0);
    EXPECT_TRUE(fromBitmap.IsEmpty());

    int changes = 0;
    fromFrame.SetOnChange([&](TObject*) { ++changes; });
    fromFrame.AssignFrom(nullptr);
    EXPECT_EQ(fromFrame.FrameCount(), 0);
    EXPECT_EQ(changes, 1);

    // Into a bitmap: the active frame's picture, keyed on its transparent colour.
    TBitmap into;
    source.FrameAt(0)->SetTransparentColor(clBlack);
    source.AssignInto(&into);
    EXPECT_EQ(into.Width(), 3);
    EXPECT_EQ(ColorToRGB(into.TransparentColor()), clBlack);
    EXPECT_EQ(into.TransparentMode(), tmFixed);
    EXPECT_TRUE(into.Transparent());
}

// The copy must read the source frame and its owner's header before the reset that frees the
// image's own frames and header (the sanitizer suite sees any read after the free).
TEST(GifImageModel, AssigningAnOwnFrameOrPictureLeavesACopyOfIt) {
    const Bytes gif = GifBuilder()
                          .Header()
                          .Screen(3, 2, {0xFFFFFF, 0}, 1, 49)
                          .Image(0, 0, 3, 1, {0, 1, 0})
                          .Comment({"second"})
                          .Image(1, 1, 2, 1, {1, 0}, 2, {0xFF0000, 0x00FF00})
                          .Trailer()
                          .Build();
    TGIFImage image;
    LoadGif(image, gif);
    ASSERT_EQ(image.FrameCount(), 2);
    const GifPalette global = image.SharedHeader()->GlobalPalette;
    TGIFItem* item = image.FrameAt(1)->SharedItem();
    image.AssignFrom(image.FrameAt(1));
    ASSERT_EQ(image.FrameCount(), 1);
    TGIFFrame& frame = *image.FrameAt(0);
    EXPECT_EQ(frame.SharedItem(), item);
    EXPECT_EQ(item->HolderCount(), 1);
    EXPECT_TRUE(frame.HasLocalPalette());
    EXPECT_EQ(frame.Origin(), (TPoint{1, 1}));
    ASSERT_NE(frame.FrameComment(false), nullptr);
    EXPECT_EQ(*frame.FrameComment(false), TStringList{"second"});
    EXPECT_EQ(image.SharedHeader()->PixelAspect, 49);
    EXPECT_EQ(image.SharedHeader()->GlobalPalette, global);
    EXPECT_EQ(FrameIndices(frame), (Bytes{1, 0}));
    EXPECT_EQ(image.ActiveFrame(), 0);
    EXPECT_EQ(image.CanvasWidth(), 3);

    // A frame of another image that shares this one's header.
    TGIFImage copy;
    copy.AssignFrom(&image);
    copy.AssignFrom(image.FrameAt(0));
    EXPECT_EQ(copy.SharedHeader()->GlobalPalette, global);
    EXPECT_EQ(image.SharedHeader()->HolderCount(), 1);
    EXPECT_EQ(item->HolderCount(), 2);

    // An own frame's picture: taken as any picture with content, which only the encoder could.
    TBitmap* picture = image.FrameAt(0)->Picture();
    EXPECT_EQ(FailureOf([&] { image.AssignFrom(picture); }),
              "EConvertError: Cannot assign a TBitmap to a TGIFFrame");
    EXPECT_EQ(image.FrameCount(), 1);

    // A frame made a copy of its own image, whose active frame it is.
    TGIFFrame& only = *copy.FrameAt(0);
    only.AssignFrom(&copy);
    EXPECT_EQ(FrameIndices(only), (Bytes{1, 0}));
}

}  // namespace
