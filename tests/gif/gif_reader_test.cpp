// Reading GIF streams, embedded image data and the clipboard format: what is taken from each
// block, what is tolerated, and every refusal with its message.

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <map>
#include <optional>

#include "gif/gif_clipboard_format.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif_test_util.h"
#include "platform/gfx/bitmap.h"

namespace {

const std::vector<uint32_t> kFourColors = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};

GifBuilder Start(int width = 2, int height = 2) {
    GifBuilder gif;
    gif.Header().Screen(width, height, kFourColors);
    return gif;
}

Bytes WithTail(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

Bytes Embedded(const Bytes& gif, int32_t length) {
    Bytes data(4);
    for (int i = 0; i < 4; ++i)
        data[static_cast<size_t>(i)] =
            static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    return WithTail(data, gif);
}

TEST(GifReader, ReadsTheTinyGifCompletely) {
    TGIFImage image;
    int changes = 0;
    image.SetOnChange([&](TObject*) { ++changes; });
    LoadGif(image, TinyGif());
    EXPECT_EQ(image.VersionTag(), Gif89a);
    EXPECT_EQ(image.CanvasWidth(), 2);
    EXPECT_EQ(image.CanvasHeight(), 2);
    EXPECT_EQ(image.BackdropColor(), clWhite);
    EXPECT_EQ(image.SharedHeader()->ColorDepth, 2);
    EXPECT_EQ(image.SharedHeader()->GlobalPalette.EntryCount, 4);
    ASSERT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.ActiveFrame(), 0);
    TGIFFrame& frame = *image.FrameAt(0);
    EXPECT_NE(frame.PictureIfBuilt(), nullptr);  // frame 0 is checked at once
    EXPECT_EQ(frame.SharedItem()->ColorDepth, 2);
    EXPECT_EQ(frame.SharedItem()->EncodedData->Size(), 6);  // code size, 3-byte block, terminator
    EXPECT_EQ(FrameIndices(frame), (Bytes{0, 1, 2, 3}));
    EXPECT_FALSE(frame.DataCorrupted());
    EXPECT_TRUE(image.PaletteModified());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(image.Width(), 2);
}

struct ReaderCase {
    const char* name;
    Bytes gif;
    std::string error;  // "" when the load succeeds
    std::function<void(TGIFImage&)> check;
};

void RunCases(const std::vector<ReaderCase>& cases) {
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        EXPECT_EQ(FailureOf([&] { LoadGif(image, c.gif); }), c.error);
        if (c.check) c.check(image);
    }
}

TEST(GifReader, HeaderAndBlockStructure) {
    const Bytes image = GifBuilder().Image(0, 0, 2, 2, {0, 1, 2, 3}).Build();
    RunCases({
        {"letter case of signature and version is ignored",
         GifBuilder().Header("gif89A").Screen(2, 2, kFourColors).Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.VersionTag(), Gif89a); }},
        {"87a",
         GifBuilder().Header("GIF87a").Screen(2, 2, kFourColors).Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.VersionTag(), Gif87a); }},
        {"version 90a", GifBuilder().Header("GIF90a").Screen(2, 2, kFourColors).Build(),
         "EInvalidGraphicOperation: Unknown GIF version", nullptr},
        {"not a GIF", Bytes{'P', 'N', 'G', '8', '9', 'a', 0, 0},
         "EInvalidGraphicOperation: Unknown GIF version", nullptr},
        {"shorter than 6 bytes", Bytes{'G', 'I', 'F', '8', '9'},
         "EInvalidGraphicOperation: Unknown GIF version",
         [](TGIFImage& i) { EXPECT_EQ(i.VersionTag(), GifVersionNone); }},
        {"zero bytes between blocks and no trailer",
         Start().Raw({0, 0}).Raw(image).Raw({0, 0, 0}).Raw(image).Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), 2); }},
        {"unknown byte after an image ends the load quietly",
         Start().Raw(image).Raw({0x99}).Raw(image).Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), 1); }},
        {"unknown byte right after the global table", Start().Raw({0x99}).Raw(image).Build(),
         "EInvalidGraphicOperation: Stream read error", nullptr},
        {"unknown byte after an extension run",
         Start().GraphicControl(0, 1, 0).Raw({0x99}).Raw(image).Build(),
         "EInvalidGraphicOperation: Stream read error", nullptr},
        {"extension label 0x2C", Start().Raw({0x21, 0x2C, 0}).Build(),
         "EInvalidGraphicOperation: Unrecognized extension block: 2C", nullptr},
        {"an introducer as the last byte ends the load", Start().Raw(image).Raw({0x21}).Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), 1); }},
        {"extension label 0x21", Start().Raw(image).Raw({0x21, 0x21}).Build(),
         "EInvalidGraphicOperation: Unrecognized extension block: 21",
         [](TGIFImage& i) {
             EXPECT_EQ(i.FrameCount(), 1);
             EXPECT_EQ(i.ActiveFrame(), -1);
         }},
        {"width and height 0 take the screen's",
         Start(3, 1).Raw(GifBuilder().Image(1, 0, 0, 0, {0, 1, 2}).Build()).Trailer().Build(), "",
         [](TGIFImage& i) {
             EXPECT_EQ(i.FrameAt(0)->SharedItem()->FrameSize, (TSize{3, 1}));
             EXPECT_EQ(i.FrameAt(0)->Origin(), (TPoint{1, 0}));
         }},
        {"image descriptor cut short", Start().Raw({0x2C, 0, 0, 0}).Build(),
         "EReadError: Stream read error",
         [](TGIFImage& i) {
             EXPECT_EQ(i.FrameCount(), 0);
             EXPECT_EQ(i.ActiveFrame(), -1);
         }},
        {"local table cut short",
         Start().Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x81, 1, 2, 3}).Build(),
         "EReadError: Stream read error", nullptr},
        {"code size byte missing", Start().Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}).Build(),
         "EReadError: Stream read error", nullptr},
        {"global table cut short is tolerated",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF1, 2, 0, 0xAA, 0xBB}, "",
         [](TGIFImage& i) {
             EXPECT_EQ(i.SharedHeader()->GlobalPalette.EntryCount, 4);
             EXPECT_EQ(i.BackdropColor(), clBlack);  // entry 2 was not in the data
             EXPECT_EQ(i.FrameCount(), 0);
         }},
        {"a frame without any colour table fails its picture",
         GifBuilder().Header().Screen(2, 1).Image(0, 0, 2, 1, {0, 1}).Trailer().Build(),
         "EInvalidGraphicOperation: Wrong number of colors; must be a power of 2",
         [](TGIFImage& i) {
             EXPECT_EQ(i.FrameCount(), 0);
             EXPECT_EQ(i.ActiveFrame(), 0);
             EXPECT_TRUE(i.IsEmpty());
         }},
        {"first frame with a bad code size is flagged",  // codes: clear, 0, end
         Start()
             .Raw({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 2, 0x44, 0x01, 0})
             .Raw(image)
             .Trailer()
             .Build(),
         "",
         [](TGIFImage& i) {
             // Damage is tolerated: the frame is flagged and kept.
             EXPECT_EQ(i.FrameCount(), 2);
             EXPECT_TRUE(i.FrameAt(0)->DataCorrupted());
         }},
        {"bytes after the trailer are never read", WithTail(TinyGif(), {0x21, 0x2C}), "",
         [](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), 1); }},
    });
}

// The toolkit sets the user's locale at start-up. Turkish folds 'I' to a dotless i, so the C
// library's case folding would make "gif" and "GIF" differ.
TEST(GifReader, LetterCaseIsFoldedTheSameUnderATurkishLocale) {
    class TurkishLocale {
    public:
        TurkishLocale() : previous_(std::setlocale(LC_ALL, nullptr)) {
            active_ = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
        }
        ~TurkishLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
        bool Active() const { return active_; }

    private:
        std::string previous_;
        bool active_ = false;
    };
    const TurkishLocale locale;
    ASSERT_TRUE(locale.Active())
        << "the locale tr_TR.UTF-8 is missing: ./test.sh generates it (locale-gen)";
    for (const char* header : {"gif89a", "GIF89A", "Gif87A"}) {
        SCOPED_TRACE(header);
        TGIFImage image;
        EXPECT_EQ(FailureOf([&] {
                      LoadGif(
                          image,
                          GifBuilder().Header(header).Screen(2, 2, kFourColors).Trailer().Build());
                  }),
                  "");
        EXPECT_NE(image.VersionTag(), GifVersionNone);
    }
}

TEST(GifReader, ImageDataCutShort) {
    const Bytes whole = GifBuilder().Image(0, 0, 2, 2, {0, 1, 2, 3}).Build();
    // Announce more bytes than remain in the last sub-block.
    Bytes cut(whole.begin(), whole.end() - 2);
    cut[11] = 200;
    RunCases({
        {"last sub-block announces more than remains", Start().Raw(whole).Raw(cut).Build(), "",
         [](TGIFImage& i) {
             ASSERT_EQ(i.FrameCount(), 2);
             EXPECT_TRUE(i.FrameAt(1)->DataCorrupted());
             EXPECT_EQ(i.FrameAt(1)->SharedItem()->EncodedData->Size(), 1);  // only the code size
             EXPECT_EQ(FailureOf([&] { i.FrameAt(1)->Picture(); }),
                       "EInvalidGraphicOperation: Stream read error");
         }},
        {"the same as the first frame fails its picture check", Start().Raw(cut).Build(),
         "EInvalidGraphicOperation: Stream read error",
         [](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), 0); }},
        {"data ending without a terminator is not damage",
         Start().Raw(Bytes(whole.begin(), whole.end() - 1)).Build(), "",
         [](TGIFImage& i) { EXPECT_FALSE(i.FrameAt(0)->DataCorrupted()); }},
    });
    SetLoadDamagedImages(false);
    RunCases({{"the same refused when damage is not tolerated", Start().Raw(whole).Raw(cut).Build(),
               "EInvalidGraphicOperation: Stream read error",
               [](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), 1); }}});
    SetLoadDamagedImages(true);
}

// Every length the reader checks, with the data ending one byte before the field's end, exactly
// at it, and one byte after it. Each stream is whole; only where it is cut differs.
TEST(GifReader, EveryLengthCheckAtOneByteShortExactAndOneOver) {
    using Check = std::function<void(TGIFImage&)>;
    struct Field {
        const char* name;
        Bytes stream;
        size_t end;             // where the field ends in the stream
        std::string errors[3];  // data ending one byte short, exactly, one byte over
        Check checks[3];
    };
    const auto size = [](const GifBuilder& gif) { return gif.Build().size(); };
    const auto frames = [](int count) {
        return [count](TGIFImage& i) { EXPECT_EQ(i.FrameCount(), count); };
    };
    const char* const kUnknownVersion = "EInvalidGraphicOperation: Unknown GIF version";
    const char* const kReadError = "EReadError: Stream read error";

    // The screen descriptor, then the global table whose last byte (entry 3's blue) is 0xAB.
    const std::vector<uint32_t> table = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x1234AB};
    const GifBuilder header = GifBuilder().Header();
    const GifBuilder screen = GifBuilder(header).Screen(2, 2, {}, 0, 0x31);
    const GifBuilder withTable = GifBuilder(header).Screen(2, 2, table, 3);
    const auto backdrop = [](TColor color) {
        return [color](TGIFImage& i) { EXPECT_EQ(i.BackdropColor(), color); };
    };

    // Extensions: a graphic control, a comment of one 3-byte sub-block, a loop block whose
    // 3-byte sub-block gives the count 7.
    const GifBuilder graphicControl = Start().GraphicControl(0, 5, 0);
    const GifBuilder comment = Start().Comment({"abc"});
    const GifBuilder application =
        Start()
            .Raw({0x21, 0xFF, 11})
            .Raw(Bytes{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
    const GifBuilder loop = GifBuilder(application).Raw({3, 1, 7, 0, 0});
    const auto lines = [](TStringList expected) {
        return [expected](TGIFImage& i) { EXPECT_EQ(i.SharedHeader()->CommentLines, expected); };
    };
    const auto looping = [](bool on) {
        return [on](TGIFImage& i) {
            EXPECT_EQ(i.IsLooping(), on);
            EXPECT_EQ(i.LoopCount(), on ? 7 : 1);
        };
    };

    // A whole frame, then a second one whose parts are cut: its descriptor (9 bytes), its local
    // table (2 entries, 6 bytes), its code size byte and its one data sub-block (3 bytes).
    const GifBuilder first = Start().Image(0, 0, 2, 2, {0, 1, 2, 3});
    const GifBuilder plain = GifBuilder(first).Image(0, 0, 2, 2, {0, 1, 2, 3});
    const GifBuilder local = GifBuilder(first).Image(0, 0, 2, 2, {0, 1, 2, 3}, 2, {0, 0xFFFFFF});
    const size_t second = size(first);
    // The second frame's data: whether it is flagged, and EncodedData's size.
    const auto data = [](bool corrupted, int64_t bytes) {
        return [corrupted, bytes](TGIFImage& i) {
            ASSERT_EQ(i.FrameCount(), 2);
            EXPECT_EQ(i.FrameAt(1)->DataCorrupted(), corrupted);
            EXPECT_EQ(i.FrameAt(1)->SharedItem()->EncodedData->Size(), bytes);
        };
    };

    const Field fields[] = {
        {"signature and version",
         screen.Build(),
         6,
         {kUnknownVersion, "", ""},
         {nullptr, [](TGIFImage& i) { EXPECT_EQ(i.VersionTag(), Gif89a); }, nullptr}},
        {"screen descriptor",
         GifBuilder(screen).Raw({0x3B}).Build(),
         size(screen),
         {"", "", ""},
         {[](TGIFImage& i) { EXPECT_EQ(i.SharedHeader()->PixelAspect, 0); },
          [](TGIFImage& i) { EXPECT_EQ(i.SharedHeader()->PixelAspect, 0x31); },
          [](TGIFImage& i) { EXPECT_EQ(i.SharedHeader()->PixelAspect, 0x31); }}},
        {"global table",
         GifBuilder(withTable).Raw({0x3B}).Build(),
         size(withTable),
         {"", "", ""},
         {backdrop(0x003412), backdrop(0xAB3412), backdrop(0xAB3412)}},
        {"graphic control's fixed part",
         GifBuilder(graphicControl).Trailer().Build(),
         size(graphicControl),
         {"", "", ""},
         {frames(0), frames(0), frames(0)}},
        {"comment sub-block",
         comment.Build(),
         size(comment) - 1,
         {"", "", ""},
         {lines({"ab"}), lines({"abc"}), lines({"abc"})}},
        {"application's fixed part",
         loop.Build(),
         size(application),
         {"", "", ""},
         {looping(false), looping(false), looping(false)}},
        {"loop sub-block",
         loop.Build(),
         size(loop) - 1,
         {"", "", ""},
         {looping(false), looping(true), looping(true)}},
        {"image descriptor",
         plain.Build(),
         second + 10,
         {kReadError, kReadError, ""},
         {frames(1), frames(1), data(false, 2)}},
        {"local table",
         local.Build(),
         second + 16,
         {kReadError, kReadError, ""},
         {frames(1), frames(1), data(false, 2)}},
        {"code size byte",
         plain.Build(),
         second + 11,
         {kReadError, "", ""},
         {frames(1), data(false, 2), data(true, 1)}},
        {"image data sub-block",
         plain.Build(),
         second + 15,
         {"", "", ""},
         {data(true, 1), data(false, 5), data(false, 6)}},
    };
    for (const Field& field : fields) {
        ASSERT_LT(field.end, field.stream.size()) << field.name;
        for (int at = 0; at < 3; ++at) {
            SCOPED_TRACE(std::string(field.name) + (at == 0   ? ": one byte short"
                                                    : at == 1 ? ": exact"
                                                              : ": one byte over"));
            // A copy of exactly the bytes kept: a read past them is a read past the allocation.
            const Bytes cut(field.stream.begin(),
                            field.stream.begin() + static_cast<ptrdiff_t>(field.end + at) - 1);
            TGIFImage image;
            EXPECT_EQ(FailureOf([&] { LoadGif(image, cut); }), field.errors[at]);
            if (field.checks[at]) field.checks[at](image);
        }
    }
}

TEST(GifReader, GraphicControlLoopAndComments) {
    const Bytes image = GifBuilder().Image(0, 0, 2, 2, {0, 1, 2, 3}).Build();
    RunCases({
        {"no loop extension", Start().Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) {
             EXPECT_FALSE(i.IsLooping());
             EXPECT_EQ(i.LoopCount(), 1);
         }},
        {"loop count capped at 30000; a later loop block overrides",
         Start()
             .Application("NETSCAPE2.0", {1, 0xFF, 0xFF})
             .Raw(image)
             .Application("ANIMEXTS1.0", {1, 7, 0})
             .Trailer()
             .Build(),
         "",
         [](TGIFImage& i) {
             EXPECT_TRUE(i.IsLooping());
             EXPECT_EQ(i.LoopCount(), 7);
         }},
        {"loop count 65535",
         Start().Application("NETSCAPE2.0", {1, 0xFF, 0xFF}).Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.LoopCount(), 30000); }},
        {"two graphic controls: largest delay, last transparency and disposal",
         Start()
             .GraphicControl(0x01 | (1 << 2), 5, 1)
             .GraphicControl(0x00 | (2 << 2), 3, 0)
             .Raw(image)
             .Trailer()
             .Build(),
         "",
         [](TGIFImage& i) {
             const TGIFFrame& f = *i.FrameAt(0);
             EXPECT_EQ(f.DelayMs(), 50);
             EXPECT_EQ(f.TransparentColor(), clNone);
             EXPECT_EQ(f.Disposal(), 2);
             EXPECT_EQ(f.ExtensionList()->size(), 2u);
         }},
        {"transparent index and disposal 7",
         Start().GraphicControl(0x01 | (7 << 2), 6554, 1).Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) {
             const TGIFFrame& f = *i.FrameAt(0);
             EXPECT_EQ(f.TransparentColor(), clRed);
             EXPECT_EQ(f.DelayMs(), 4);  // 65540 kept in 16 bits
             EXPECT_EQ(f.Disposal(), 7);
             EXPECT_TRUE(i.HasTransparency());
         }},
        {"transparent index outside the table keeps clNone",
         Start().GraphicControl(0x01, 0, 4).Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) {
             EXPECT_EQ(i.FrameAt(0)->TransparentColor(), clNone);
             EXPECT_FALSE(i.HasTransparency());
         }},
        {"plain text drops the graphic control before it",
         Start().GraphicControl(0x01, 9, 1).PlainText().Raw(image).Trailer().Build(), "",
         [](TGIFImage& i) {
             EXPECT_EQ(i.FrameAt(0)->DelayMs(), 0);
             EXPECT_EQ(i.FrameAt(0)->TransparentColor(), clNone);
             EXPECT_EQ(i.FrameAt(0)->ExtensionList(), nullptr);
         }},
        {"comments after the last image become the image's comment",
         Start()
             .Comment({"in frame"})
             .Raw(image)
             .Comment({"one", "two"})
             .Comment({"three"})
             .Trailer()
             .Build(),
         "",
         [](TGIFImage& i) {
             EXPECT_EQ(i.SharedHeader()->CommentLines,
                       (TStringList{"one", "two", "\r\n\r\n", "three"}));
             EXPECT_EQ(*i.FrameAt(0)->FrameComment(false), TStringList{"in frame"});
         }},
        {"only the first run without an image fills the comment",
         Start().Raw(image).Comment({"first"}).Raw({0}).Trailer().Build(), "",
         [](TGIFImage& i) { EXPECT_EQ(i.SharedHeader()->CommentLines, TStringList{"first"}); }},
    });
}

TEST(GifReader, EmbeddedImageData) {
    struct Case {
        const char* name;
        Bytes data;
        std::string error;
        int frames;
    };
    const Bytes gif = TinyGif();
    const Case cases[] = {
        {"length equal to the GIF", Embedded(gif, static_cast<int32_t>(gif.size())), "", 1},
        {"bytes after the length are not read",
         WithTail(Embedded(gif, static_cast<int32_t>(gif.size())), {1, 2, 3}), "", 1},
        {"length 0", Embedded({}, 0), "", 0},
        {"length beyond the data", Embedded(gif, static_cast<int32_t>(gif.size()) + 1),
         "EReadError: Stream read error", 0},
        {"negative length", Embedded(gif, -5),
         "EOutOfMemory: Out of memory while expanding memory stream", 0},
        {"data ending inside the length", Bytes{0, 0}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGIFImage image;
        int changes = 0;
        image.SetOnChange([&](TObject*) { ++changes; });
        TReadOnlyMemoryStream stream(c.data);
        EXPECT_EQ(FailureOf([&] { image.ReadEmbeddedImageData(stream); }), c.error);
        EXPECT_EQ(image.FrameCount(), c.frames);
        EXPECT_EQ(changes, c.error.empty() ? 1 : 0);
        EXPECT_EQ(image.PaletteModified(), c.error.empty());
    }
}

class FakeClipboard : public IClipboard {
public:
    std::map<TClipboardFormat, Bytes> formats;
    std::optional<int> bitmapWidth;

    bool HasFormat(TClipboardFormat format) override { return formats.count(format) > 0; }
    std::optional<std::vector<uint8_t>> GetData(TClipboardFormat format) override {
        auto found = formats.find(format);
        if (found == formats.end()) return std::nullopt;
        return found->second;
    }
    bool HasBitmap() override { return bitmapWidth.has_value(); }
    std::unique_ptr<TBitmap> GetBitmap() override {
        if (!bitmapWidth) return nullptr;
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetSize(*bitmapWidth, 1);
        return bitmap;
    }
};

TEST(GifReader, ClipboardFormat) {
    EXPECT_EQ(GifClipboardFormat(), RegisterClipboardFormat("GIF Image"));
    EXPECT_EQ(ClipboardFormatName(GifClipboardFormat()), "GIF Image");
    EXPECT_NE(RegisterClipboardFormat("Something else"), GifClipboardFormat());

    FakeClipboard clipboard;
    SetClipboard(&clipboard);
    const Bytes gif = TinyGif();
    clipboard.formats[GifClipboardFormat()] = Embedded(gif, static_cast<int32_t>(gif.size()));
    TGIFImage image;
    image.ReadClipboardGif();
    ASSERT_EQ(image.FrameCount(), 1);
    EXPECT_EQ(image.ActiveFrame(), 0);
    EXPECT_EQ(image.FrameAt(0)->PictureIfBuilt(), nullptr);  // no first-frame check here

    clipboard.bitmapWidth = 7;  // a bitmap beside the GIF data replaces frame 0's picture
    image.ReadClipboardGif();
    ASSERT_NE(image.FrameAt(0)->PictureIfBuilt(), nullptr);
    EXPECT_EQ(image.FrameAt(0)->PictureIfBuilt()->Width(), 7);

    clipboard.formats.clear();
    clipboard.bitmapWidth.reset();
    EXPECT_EQ(FailureOf([&] { image.ReadClipboardGif(); }),
              "EInvalidGraphicOperation: Unsupported clipboard format");
    SetClipboard(nullptr);
}

// The texts themselves are checked where they are raised (the reader's and the decoder's
// failures); here only the lookup by number: every message is found under its own number, no
// number is taken twice, and a number the unit does not have finds nothing.
TEST(GifReader, EveryNumberedMessageIsFoundUnderItsOwnNumber) {
    std::set<uint16_t> numbers;
    for (const auto& message : gif_messages::kAll) {
        EXPECT_TRUE(numbers.insert(message.Number).second) << message.Number << " is taken twice";
        EXPECT_STREQ(gif_messages::MessageText(message.Number), message.Text) << message.Number;
    }
    for (uint16_t number : {uint16_t{0}, uint16_t{61091}, uint16_t{61101}, uint16_t{65535}}) {
        if (numbers.count(number) == 0) {
            EXPECT_EQ(gif_messages::MessageText(number), nullptr) << number;
        }
    }
}

}  // namespace
