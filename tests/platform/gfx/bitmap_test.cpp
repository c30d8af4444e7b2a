// TBitmap: sizes, formats, loading, copying, transparent drawing, change notifications and
// the locked drawing mode.

#include <gtest/gtest.h>

#include <future>

#include "gfx_test_support.h"
#include "platform/base/exceptions.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap.h"

namespace bitmap_test {

const TColor R = clRed, G = clLime, U = clBlue, K = clBlack, W = clWhite;

std::vector<TColor> Pixels(TBitmap& bitmap) {
    return ReadPixels(bitmap.Canvas()->Handle(), bitmap.Width(), bitmap.Height());
}

// A bitmap of the display format with the given pixels, row by row.
void Paint(TBitmap& bitmap, int width, int height, std::initializer_list<TColor> colors) {
    // The iterator is advanced without a bounds check, so colors must hold at least width * height
    // entries.
    bitmap.SetSize(width, height);
    auto color = colors.begin();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) bitmap.Canvas()->SetPixel(x, y, *color++);
    }
}

TMemoryStream StreamOf(const BmpBuilder& file) { return TMemoryStream(file.Build()); }

// A graphic of another class with nothing in it, used only as a source that a bitmap cannot copy.
// Its class name appears in the expected error text.
class OtherGraphic final : public TGraphic {
public:
    ANIMPAD_CLASS_NAME(OtherGraphic)
    bool Empty() const override { return true; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(TCanvas&, const TRect&) override {}
};


TEST(TBitmap, StartsEmptyAndGetsWhitePixelsOnceBothSidesAreSet) {
    TBitmap bitmap;
    int changes = 0;
    bitmap.SetOnChange([&](TObject* sender) {
        EXPECT_EQ(sender, &bitmap);
        ++changes;
    });
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Palette(), nullptr);
    EXPECT_FALSE(bitmap.Monochrome());
    // One side alone gives no area, so the bitmap stays empty, yet the change is reported. Width
    // and height together account for the two notifications counted below.
    bitmap.SetWidth(3);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetHeight(2);
    EXPECT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.Format(), PixelFormat::Rgb32);
    EXPECT_EQ(bitmap.HandleType(), bmDDB);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>(6, W)));
    EXPECT_EQ(changes, 2);
    bitmap.SetHeight(2);  // unchanged: no change
    EXPECT_EQ(changes, 2);
}

TEST(TBitmap, ResizingKeepsTheOverlap) {
    TBitmap bitmap;
    Paint(bitmap, 2, 2, {R, G, U, K});
    bitmap.SetSize(3, 3);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{R, G, W, U, K, W, W, W, W}));
    bitmap.SetSize(1, 2);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{R, U}));
    bitmap.SetWidth(0);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Canvas()->Pixel(0, 0), K);  // the empty bitmap's canvas draws on nothing of it
}

TEST(TBitmap, ConvertsToMonochromeAndBack) {
    TBitmap bitmap;
    bitmap.SetMonochrome(true);
    bitmap.SetSize(3, 1);
    EXPECT_EQ(bitmap.Format(), PixelFormat::Monochrome);
    bitmap.SetMonochrome(false);
    Paint(bitmap, 3, 1, {R, W, K});
    bitmap.SetMonochrome(true);
    EXPECT_TRUE(bitmap.Monochrome());
    // One bit per pixel holds only black or white here. Red is not white, so it turns black, and
    // converting back to 32 bits cannot restore it.
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{K, W, K}));
    bitmap.SetMonochrome(false);
    EXPECT_EQ(bitmap.Format(), PixelFormat::Rgb32);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{K, W, K}));
}

TEST(TBitmap, LoadsADeviceIndependentImageAndConvertsItKeepingThePalette) {
    TBitmap bitmap;
    // BMP rows are stored bottom up. The first row listed, 1 0, is the lower one, so the picture
    // reads red, blue over blue, red.
    TMemoryStream stream =
        StreamOf({8, 2, 2, {PixelFromColor(R), PixelFromColor(U)}, {{1, 0}, {0, 1}}});
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(bitmap.HandleType(), bmDIB);
    EXPECT_EQ(bitmap.Format(), PixelFormat::Indexed8);
    EXPECT_TRUE(bitmap.PaletteModified());
    // Kept to show that conversion to 32 bits holds on to the same palette handle, although those
    // pixels no longer need a colour table.
    const HPALETTE palette = bitmap.Palette();
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 2u);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{R, U, U, R}));

    bitmap.ConvertToDeviceDependent();
    EXPECT_EQ(bitmap.HandleType(), bmDDB);
    EXPECT_EQ(bitmap.Format(), PixelFormat::Rgb32);
    EXPECT_EQ(bitmap.Palette(), palette);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{R, U, U, R}));
}

TEST(TBitmap, AOneBitImageStaysAsLoaded) {
    // Read from a stream that is not a memory stream, starting after some other data.
    std::vector<uint8_t> bytes = {9, 9, 9};
    // The leftmost pixel is the highest bit, so 01 gives index 0, red, and then index 1, green.
    const std::vector<uint8_t> file =
        BmpBuilder{1, 2, 1, {PixelFromColor(R), PixelFromColor(G)}, {{0b01000000}}}.Build();
    bytes.insert(bytes.end(), file.begin(), file.end());
    TReadOnlyMemoryStream stream(bytes);
    // Skips the three filler bytes; loading must begin at the current position and not at the
    // start of the stream.
    stream.SetPosition(3);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    EXPECT_TRUE(bitmap.Monochrome());
    // Conversion leaves a one-bit image alone: it stays a DIB with its red and green table, where
    // a black and white mask would lose those colours.
    bitmap.ConvertToDeviceDependent();
    EXPECT_EQ(bitmap.HandleType(), bmDIB);
    EXPECT_EQ(bitmap.Format(), PixelFormat::Indexed1);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{R, G}));
    // Monochrome pictures are keyed on white unless told otherwise.
    EXPECT_EQ(bitmap.TransparentColor(), PaletteRelative(W));
}

TEST(TBitmap, AMalformedImageLeavesTheBitmapAsItWas) {
    TBitmap bitmap;
    Paint(bitmap, 1, 1, {G});
    TMemoryStream stream(std::vector<uint8_t>{'B', 'M', 1, 2, 3});
    EXPECT_THROW(bitmap.LoadFromStream(stream), EInvalidGraphicOperation);
    EXPECT_EQ(Pixels(bitmap), (std::vector<TColor>{G}));
}

TEST(TBitmap, CopiesPixelsPaletteAndSettings) {
    TBitmap source;
    // Two pixels share the byte 0x10: the high nibble 1 is blue on the left, the low nibble 0 is
    // red on the right.
    TMemoryStream stream = StreamOf({4, 2, 1, {PixelFromColor(R), PixelFromColor(U)}, {{0x10}}});
    source.LoadFromStream(stream);
    source.SetTransparentColor(U);
    source.SetTransparent(true);
    TBitmap copy;
    int changes = 0;
    copy.SetOnChange([&](TObject*) { ++changes; });
    copy.AssignFrom(&source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(copy.Format(), PixelFormat::Indexed4);
    EXPECT_EQ(copy.HandleType(), bmDIB);
    EXPECT_EQ(copy.Palette(), source.Palette());
    EXPECT_TRUE(copy.Transparent());
    EXPECT_EQ(copy.TransparentMode(), tmFixed);
    EXPECT_EQ(copy.TransparentColor(), PaletteRelative(U));
    // The pixels are the copy's own.
    source.Canvas()->SetPixel(0, 0, R);
    EXPECT_EQ(Pixels(copy), (std::vector<TColor>{U, R}));

    copy.AssignFrom(nullptr);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Palette(), nullptr);
    OtherGraphic other;
    // A try block instead of EXPECT_THROW, because the text is checked too: it names the source
    // class first and the target second.
    try {
        copy.AssignFrom(&other);
        ADD_FAILURE() << "copying another kind of graphic must fail";
    } catch (const EConvertError& failure) {
        EXPECT_STREQ(failure.what(), "Cannot assign a OtherGraphic to a TBitmap");
    }
}

TEST(TBitmap, TransparentDrawingLeavesOutTheTransparentColour) {
    TBitmap picture;
    Paint(picture, 2, 2, {R, G, G, U});
    // The picture is red, green over green, blue. In the last case its width doubles, so the red
    // pixel leaves two white ones at the top left, followed by two green; the lower row is two
    // green and two blue.
    struct Case {
        TColor transparentColor;
        TRect rect;
        std::vector<TColor> expected;
    } cases[] = {
        {G, Rect(0, 0, 2, 2), {R, W, W, U}},
        {clDefault, Rect(0, 0, 2, 2), {R, W, W, U}},  // tmAuto: the bottom-left pixel, green
        {R, Rect(0, 0, 4, 2), {W, W, G, G, G, G, U, U}},
    };
    for (const Case& c : cases) {
        picture.SetTransparentColor(c.transparentColor);
        EXPECT_EQ(picture.TransparentMode(), c.transparentColor == clDefault ? tmAuto : tmFixed);
        picture.SetTransparent(true);
        TBitmap target;
        target.SetSize(c.rect.Width(), c.rect.Height());
        target.Canvas()->StretchDraw(c.rect, &picture);
        EXPECT_EQ(Pixels(target), c.expected);
    }
    // Not transparent: every pixel, combined by the canvas's copy mode.
    picture.SetTransparent(false);
    TBitmap target;
    Paint(target, 2, 2, {K, W, W, W});
    // SRCPAINT ORs source and target: the black corner takes the picture's red, and white stays
    // white whatever is ORed in.
    target.Canvas()->SetCopyMode(SRCPAINT);
    target.Canvas()->Draw(0, 0, &picture);
    EXPECT_EQ(Pixels(target), (std::vector<TColor>{R, W, W, W}));
}

TEST(TBitmap, MonochromePicturesDrawBlackAndWhiteWhateverTheTargetColours) {
    TBitmap picture;
    picture.SetMonochrome(true);
    picture.SetSize(2, 1);
    picture.Canvas()->SetPixel(0, 0, K);
    TBitmap target;
    target.SetSize(2, 1);
    // A plain transfer from monochrome would paint with these two target colours, red and blue.
    // Drawing a picture has to use black and white instead and put these back afterwards.
    SetTextColor(target.Canvas()->Handle(), R);
    SetBkColor(target.Canvas()->Handle(), U);
    target.Canvas()->Draw(0, 0, &picture);
    EXPECT_EQ(Pixels(target), (std::vector<TColor>{K, W}));
    EXPECT_EQ(GetTextColor(target.Canvas()->Handle()), R);  // and the target keeps its colours
}

TEST(TBitmap, LearnsFromItsCanvasThatItChanges) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    int changes = 0;
    bitmap.SetOnChange([&](TObject*) { ++changes; });
    TCanvas& canvas = *bitmap.Canvas();
    const TNotifyEvent changing = canvas.OnChanging();
    const TNotifyEvent changed = canvas.OnChange();
    ASSERT_TRUE(changing);

    bitmap.SetModified(false);
    canvas.FillRect(Rect(0, 0, 1, 1));
    EXPECT_TRUE(bitmap.Modified());
    EXPECT_EQ(changes, 1);

    // Detached, drawing through the canvas leaves the bitmap unaware.
    canvas.SetOnChanging(nullptr);
    canvas.SetOnChange(nullptr);
    bitmap.SetModified(false);
    canvas.FillRect(Rect(0, 0, 1, 1));
    EXPECT_FALSE(bitmap.Modified());
    EXPECT_EQ(changes, 1);

    canvas.SetOnChanging(changing);
    canvas.SetOnChange(changed);
    canvas.SetPixel(0, 0, R);
    EXPECT_TRUE(bitmap.Modified());
    EXPECT_EQ(changes, 2);
}

namespace {

// A canvas whose context is made on demand by a hook: it runs while a bitmap draws onto it.
class HookedCanvas final : public TCanvas {
public:
    HookedCanvas(HDC dc, std::function<void()> hook) : dc_(dc), hook_(std::move(hook)) {}
    // With no handle, the next draw calls CreateHandle again, so the hook runs for each draw and
    // not just the first.
    void Unbind() { SetHandle(nullptr); }

protected:
    void CreateHandle() override {
        // The hook comes first: if it throws, no handle has been set and the exception leaves
        // through the draw in progress.
        hook_();
        SetHandle(dc_);
    }

private:
    HDC dc_;
    std::function<void()> hook_;
};

// Has to ask from a new thread, since the lock is recursive and its holder would get in anyway.
// std::launch::async forces that thread; a deferred task would run on the caller inside get(). A
// lock gained is given back, so the check leaves no trace.
bool OtherThreadCanLock(TCanvas& canvas) {
    return std::async(std::launch::async,
                      [&] {
                          if (!canvas.TryLock()) return false;
                          canvas.Unlock();
                          return true;
                      })
        .get();
}

}  // namespace

TEST(LockedBitmapDraw, HoldsTheDrawnBitmapsCanvasLockForEveryDraw) {
    TBitmap picture;
    Paint(picture, 1, 1, {R});
    BitmapDC target(CreateFormatBitmap(PixelFormat::Rgb32, 2, 2));
    // Empty means the hook did not run, which matches neither true nor false and so fails the
    // checks below.
    std::optional<bool> lockableDuringDraw;
    bool failInHook = false;
    HookedCanvas canvas(target, [&] {
        lockableDuringDraw = OtherThreadCanLock(*picture.Canvas());
        if (failInHook) throw EAbort("stop");
    });
    auto draw = [&](bool stretched) {
        canvas.Unbind();
        lockableDuringDraw.reset();
        if (stretched) {
            picture.Draw(canvas, Rect(0, 0, 2, 2));
        } else {
            picture.Draw(canvas, Rect(0, 0, 1, 1));
        }
    };

    // Nothing here turns the mode off again, so in a repeated run within one process it may
    // already be on and this part is skipped.
    if (!LockedBitmapDrawEnabled()) {  // off at start
        draw(true);
        EXPECT_EQ(lockableDuringDraw, true);
    }
    EnableLockedBitmapDraw();
    EnableLockedBitmapDraw();  // again: no effect
    ASSERT_TRUE(LockedBitmapDrawEnabled());
    for (bool stretched : {false, true}) {
        draw(stretched);
        EXPECT_EQ(lockableDuringDraw, false);
        EXPECT_TRUE(OtherThreadCanLock(*picture.Canvas()));  // released afterwards
    }
    // The last draw was the stretched one; the 1x1 picture reaches pixel 1,1 only when stretched
    // to 2x2.
    EXPECT_EQ(GetPixel(target, 1, 1), R);

    failInHook = true;
    EXPECT_THROW(draw(false), EAbort);
    EXPECT_TRUE(OtherThreadCanLock(*picture.Canvas()));  // released on failure too

    // The lock is recursive: the thread holding it may draw.
    failInHook = false;
    // held lasts to the end of the test, so false below shows only that another thread is shut
    // out; that the draw returns at all shows the lock was entered again.
    TCanvasLock held(*picture.Canvas());
    draw(false);
    EXPECT_EQ(lockableDuringDraw, false);
}

}  // namespace bitmap_test
