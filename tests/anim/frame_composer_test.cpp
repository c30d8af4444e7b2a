#include "anim/frame_composer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "anim/gif_fixture.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_shared.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace frame_composer_test {

using gif_fixture::Animation;
using gif_fixture::Frame;
using gif_fixture::Pixels;
using gif_fixture::Solid;

// The fixtures' colour table; each colour has a letter in the pictures below.
constexpr TColor kMagenta = RGB(255, 0, 255);
constexpr TColor kOrange = RGB(255, 128, 0);
const std::vector<TColor> kColors = {kMagenta,         clRed,   clLime, clBlue, RGB(255, 255, 0),
                                     RGB(0, 255, 255), clBlack, kOrange};
enum : uint8_t { M, R, G, B, Y, C, K, O };
constexpr char kLetters[] = "MRGBYCKO";
// A colour that no fixture uses: a pixel set to it shows whether a composite was rebuilt.
constexpr TColor kMarker = RGB(1, 2, 3);

char LetterOf(TColor color) {
    if (color == clWhite) return 'W';
    if (color == kMarker) return '*';
    for (size_t i = 0; i < kColors.size(); ++i) {
        if (kColors[i] == color) return kLetters[i];
    }
    return '?';
}

// The bitmap as rows of colour letters (W: white, *: marker, ?: any other colour).
std::vector<std::string> Rows(TBitmap& bitmap) {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.Width(); ++x) row += LetterOf(bitmap.Canvas()->Pixel(x, y));
        rows.push_back(row);
    }
    return rows;
}

// Without a backdrop colour (the background index lies beyond the table).
Animation WithFrames(int width, int height, std::vector<Frame> frames) {
    return Animation{width, height, kColors, 255, std::move(frames)};
}

Frame With(Frame frame, uint8_t disposal, int transparentIndex = -1) {
    frame.disposal = disposal;
    frame.transparentIndex = transparentIndex;
    return frame;
}

// A frame of two rows, "ab" over "ba", with a transparent first index.
Frame Checker(int left, int top, uint8_t a, uint8_t b) {
    Frame frame = Pixels(left, top, 2, 2, {a, b, b, a});
    frame.disposal = DisposeToBackground;
    frame.transparentIndex = M;
    return frame;
}

// Like the program's own animation: every frame smaller than the screen, cleared to the
// background afterwards, with a transparent colour.
Animation EmbeddedLike() {
    return WithFrames(
        6, 4, {Checker(0, 0, M, R), Checker(2, 0, G, M), Checker(4, 1, M, B), Checker(1, 2, Y, M)});
}

// Every disposal value once, on frames that overlap each other and a transparent one.
Animation DisposalMix() {
    return WithFrames(
        4, 3,
        {With(Solid(0, 0, 4, 3, K), DisposeKeep), With(Solid(0, 0, 2, 2, R), DisposeNone),
         With(Pixels(1, 1, 2, 2, {M, G, G, M}), DisposeToBackground, M),
         With(Solid(2, 0, 2, 1, B), DisposeToPrevious), With(Solid(3, 2, 1, 1, Y), 5),
         With(Pixels(0, 1, 3, 2, {O, M, O, M, O, M}), DisposeKeep, M),
         With(Solid(3, 0, 1, 1, C), DisposeNone)});
}

struct Composed {
    TBitmap* bitmap = nullptr;
    TColor transparent = clNone;
};

Composed Compose(TFrameComposer& composer, TGIFImage& image, int index,
                 bool transparentProperty = true) {
    const ComposedFrame composed = composer.ComposeFrame(image, index, transparentProperty);
    return {composed.Bitmap, composed.TransparentColor};
}

// The picture a composer that never saw the image builds for a frame.
std::vector<std::string> FreshRows(TGIFImage& image, int index) {
    TFrameComposer composer;
    return Rows(*Compose(composer, image, index).bitmap);
}

TEST(FrameComposer, EmbeddedLikeAnimationShowsEachFrameAloneOnItsTransparentColour) {
    auto image = gif_fixture::Load(EmbeddedLike());
    TFrameComposer composer;
    const Composed composed = Compose(composer, *image, 3);

    EXPECT_EQ(Rows(*composed.bitmap),
              (std::vector<std::string>{"MMMMMM", "MMMMMM", "MYMMMM", "MMYMMM"}));
    EXPECT_EQ(composed.transparent, kMagenta);
    EXPECT_EQ(composer.CompositeBitmap(), composed.bitmap);
    EXPECT_EQ(composer.CompositeIndex(), 3);
    EXPECT_EQ(composer.CompositeTransparentColor(), kMagenta);
    EXPECT_EQ(composer.CompositeFillColor(), PaletteRelative(kMagenta));
    EXPECT_TRUE(composed.bitmap->Transparent());
    EXPECT_EQ(composed.bitmap->TransparentColor(), PaletteRelative(kMagenta));
    // The image's palette was selected only for the composition.
    EXPECT_EQ(SelectPalette(composed.bitmap->Canvas()->Handle(), nullptr, false), nullptr);
}

TEST(FrameComposer, PlayingForwardGivesTheSamePicturesAsFreshBuilds) {
    for (const Animation& animation : {EmbeddedLike(), DisposalMix()}) {
        auto image = gif_fixture::Load(animation);
        TFrameComposer player;
        for (int lap = 0; lap < 2; ++lap) {
            for (int index = 0; index < image->FrameCount(); ++index) {
                SCOPED_TRACE("lap " + std::to_string(lap) + ", frame " + std::to_string(index));
                const Composed composed = Compose(player, *image, index);
                EXPECT_EQ(Rows(*composed.bitmap), FreshRows(*image, index));
                EXPECT_EQ(player.CompositeIndex(), index);
            }
        }
    }
}

TEST(FrameComposer, DisposalRulesOnAFreshBuild) {
    auto image = gif_fixture::Load(DisposalMix());
    // Black screen, red square kept, green checker cleared to white, blue bar restored away,
    // yellow dot with an undefined disposal gone too, orange stripes kept, cyan dot drawn.
    const std::vector<std::vector<std::string>> expected = {
        {"KKKK", "KKKK", "KKKK"}, {"RRKK", "RRKK", "KKKK"}, {"RRKK", "RRGK", "KGKK"},
        {"RRBB", "RWWK", "KWWK"}, {"RRKK", "RWWK", "KWWY"}, {"RRKK", "OWOK", "KOWK"},
        {"RRKC", "OWOK", "KOWK"},
    };
    for (int index = 0; index < image->FrameCount(); ++index) {
        EXPECT_EQ(FreshRows(*image, index), expected[static_cast<size_t>(index)])
            << "frame " << index;
    }
}

TEST(FrameComposer, ReusesThePictureOnlyForTheNextFrameAfterAKeptOrClearedOne) {
    // Dots along the top row, one per disposal value; the marker sits at the bottom right.
    auto image = gif_fixture::Load(WithFrames(
        6, 2,
        {With(Solid(0, 0, 1, 1, R), DisposeNone), With(Solid(1, 0, 1, 1, G), DisposeKeep),
         With(Solid(2, 0, 1, 1, B), DisposeToBackground),
         With(Solid(3, 0, 1, 1, Y), DisposeToPrevious), With(Solid(4, 0, 1, 1, C), 4),
         With(Solid(5, 0, 1, 1, O), DisposeNone)}));
    struct Case {
        int from, to;
        bool reused;
    };
    const Case cases[] = {
        {0, 1, true},  {1, 2, true}, {2, 3, true},  // after disposal 0, 1 and 2
        {3, 4, false},                              // after DisposeToPrevious
        {4, 5, false},                              // after an undefined disposal
        {5, 5, false},                              // the same frame again
        {0, 2, false},                              // a jump
        {5, 0, false},                              // back to the start
        {2, 1, false},                              // backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        TFrameComposer composer;
        TBitmap* first = Compose(composer, *image, c.from).bitmap;
        first->Canvas()->SetPixel(5, 1, kMarker);
        TBitmap* second = Compose(composer, *image, c.to).bitmap;
        EXPECT_EQ(LetterOf(second->Canvas()->Pixel(5, 1)), c.reused ? '*' : 'W');
        if (c.reused) {
            EXPECT_EQ(second, first);
        }
        EXPECT_EQ(composer.CompositeIndex(), c.to);
    }
}

TEST(FrameComposer, AFreshBuildStartsAtTheNearestFrameThatHidesTheScreen) {
    // Frame 2 covers the 3 x 1 screen in the ways below; frame 3 is a dot on top. Whether frame
    // 1 (a lime dot) had to be decoded shows where the build started.
    struct Case {
        const char* what;
        Frame cover;
        const char* expected;
        bool startsAtCover;
    };
    const Case cases[] = {
        {"opaque and kept", With(Solid(0, 0, 3, 1, B), DisposeKeep), "BBY", true},
        {"see-through and kept", With(Pixels(0, 0, 3, 1, {M, B, M}), DisposeKeep, M), "RBY", false},
        {"see-through, cleared after", With(Pixels(0, 0, 3, 1, {M, B, M}), DisposeToBackground, M),
         "WWY", true},
        {"opaque, restored after", With(Solid(0, 0, 3, 1, B), DisposeToPrevious), "RGY", false},
        {"opaque, undefined disposal", With(Solid(0, 0, 3, 1, B), 6), "RGY", false},
        {"screen-sized but shifted right", With(Solid(1, 0, 3, 1, B), DisposeKeep), "RBY", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = gif_fixture::Load(WithFrames(
            3, 1, {Solid(0, 0, 1, 1, R), Solid(1, 0, 1, 1, G), c.cover, Solid(2, 0, 1, 1, Y)}));
        TFrameComposer composer;
        EXPECT_EQ(Rows(*Compose(composer, *image, 3).bitmap)[0], c.expected);
        EXPECT_EQ(image->FrameAt(1)->PictureIfBuilt() == nullptr, c.startsAtCover);
    }
}

TEST(FrameComposer, FillColourComesFromTheActiveFrameElseTheBackdropElseTheWindow) {
    // A 2 x 1 screen; frame 0 covers its left pixel, frame 1 its right one.
    struct Case {
        const char* what;
        int transparentOfFrame0, transparentOfFrame1, background, activeFrame;
        bool imageTransparent;
        TColor fill, returned;
    };
    const Case cases[] = {
        {"active frame see-through", O, -1, C, 0, true, kOrange, kOrange},
        {"another frame see-through", -1, O, C, 0, true, RGB(0, 255, 255), clNone},
        {"active frame moved to it", -1, O, C, 1, true, kOrange, kOrange},
        {"nothing see-through", -1, -1, C, 0, true, clWhite, clNone},
        {"the image's transparency off", -1, O, C, 0, false, clWhite, clNone},
        {"active frame outside the list", -1, O, C, -1, true, RGB(0, 255, 255), clNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Animation animation = WithFrames(
            2, 1,
            {With(Solid(0, 0, 1, 1, R), DisposeKeep), With(Solid(1, 0, 1, 1, G), DisposeKeep)});
        animation.frames[0].transparentIndex = c.transparentOfFrame0;
        animation.frames[1].transparentIndex = c.transparentOfFrame1;
        animation.background = static_cast<uint8_t>(c.background);
        auto image = gif_fixture::Load(animation);
        image->SetActiveFrame(c.activeFrame);
        image->SetTransparent(c.imageTransparent);

        TFrameComposer composer;
        const Composed composed = Compose(composer, *image, 0);
        EXPECT_EQ(composed.bitmap->Canvas()->Pixel(1, 0), c.fill);
        EXPECT_EQ(composer.CompositeFillColor(), PaletteRelative(c.fill));
        EXPECT_EQ(composed.transparent, c.returned);
        EXPECT_EQ(composer.CompositeTransparentColor(), c.returned);
    }
}

TEST(FrameComposer, TransparentModeIsSetOnlyByAFreshBuildWithTheTransparentProperty) {
    auto image = gif_fixture::Load(EmbeddedLike());
    TFrameComposer composer;
    Composed composed = Compose(composer, *image, 0, false);
    EXPECT_EQ(composed.transparent, kMagenta);
    EXPECT_FALSE(composed.bitmap->Transparent());

    // Playing on keeps the bitmap as it was made, whatever the property says now.
    composed = Compose(composer, *image, 1, true);
    EXPECT_EQ(composed.transparent, kMagenta);
    EXPECT_FALSE(composed.bitmap->Transparent());

    composed = Compose(composer, *image, 1, true);
    EXPECT_TRUE(composed.bitmap->Transparent());
    EXPECT_EQ(composed.bitmap->TransparentColor(), PaletteRelative(kMagenta));
}

TEST(FrameComposer, AnIndexBeyondTheLastFrameComposesTheLastFrame) {
    auto image = gif_fixture::Load(EmbeddedLike());
    TFrameComposer composer;
    EXPECT_EQ(Rows(*Compose(composer, *image, 99).bitmap), FreshRows(*image, 3));
    EXPECT_EQ(composer.CompositeIndex(), 3);

    auto single = gif_fixture::Load(WithFrames(2, 1, {Solid(0, 0, 1, 1, R)}));
    TFrameComposer singleComposer;
    EXPECT_EQ(Rows(*Compose(singleComposer, *single, 7).bitmap)[0], "RW");
    EXPECT_EQ(singleComposer.CompositeIndex(), 0);
}

TEST(FrameComposer, DropCacheForgetsThePicture) {
    auto image = gif_fixture::Load(EmbeddedLike());
    TFrameComposer composer;
    Compose(composer, *image, 0);
    composer.DropCache();
    EXPECT_EQ(composer.CompositeBitmap(), nullptr);
    EXPECT_EQ(composer.CompositeIndex(), -1);
    EXPECT_EQ(composer.CompositeTransparentColor(), clNone);
    EXPECT_EQ(composer.CompositeFillColor(), clNone);
}

// Whether another thread can take the bitmap's canvas lock now.
bool CanvasLockIsFree(TBitmap& bitmap) {
    bool free = false;
    std::thread([&] {
        free = bitmap.Canvas()->TryLock();
        if (free) bitmap.Canvas()->Unlock();
    }).join();
    return free;
}

// Frames 0 and 1 are fine; frame 2's data is empty, so decoding it fails.
std::unique_ptr<TGIFImage> ImageWithABrokenThirdFrame() {
    auto image = gif_fixture::Load(
        WithFrames(3, 1,
                   {With(Solid(0, 0, 1, 1, R), DisposeKeep, M), Solid(1, 0, 1, 1, G),
                    Solid(2, 0, 1, 1, B), Solid(0, 0, 1, 1, Y)}));
    image->FrameAt(2)->SharedItem()->EncodedData->Clear();
    return image;
}

TEST(FrameComposer, AFailedFreshBuildFreesItsBitmapAndKeepsIndexAndColour) {
    auto image = ImageWithABrokenThirdFrame();
    TFrameComposer composer;
    Compose(composer, *image, 0);

    EXPECT_THROW(composer.ComposeFrame(*image, 3, true), EReadError);
    EXPECT_EQ(composer.CompositeBitmap(), nullptr);
    EXPECT_EQ(composer.CompositeIndex(), 0);
    EXPECT_EQ(composer.CompositeTransparentColor(), kMagenta);

    // Without a bitmap nothing can be reused: the next request builds afresh.
    EXPECT_EQ(Rows(*Compose(composer, *image, 1).bitmap)[0], "RGM");
}

TEST(FrameComposer, AFailedStepKeepsTheReusedPictureAndTriesAgain) {
    auto image = ImageWithABrokenThirdFrame();
    TFrameComposer composer;
    TBitmap* bitmap = Compose(composer, *image, 1).bitmap;

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(composer.ComposeFrame(*image, 2, true), EReadError);
        EXPECT_EQ(composer.CompositeBitmap(), bitmap);
        EXPECT_EQ(composer.CompositeIndex(), 1);
        EXPECT_TRUE(CanvasLockIsFree(*bitmap));
    }
    EXPECT_EQ(Rows(*bitmap)[0], "RGM");
}

}  // namespace frame_composer_test
