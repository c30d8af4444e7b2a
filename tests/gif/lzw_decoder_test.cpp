// The LZW decoder: edge cases of the algorithm as tables, and agreement of the fast decoder with
// the step-by-step reference on real, random and damaged data.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gif/lzw_decoder.h"
#include "gif/lzw_internals.h"
#include "gif_test_util.h"
#include "lzw_reference.h"
#include "platform/base/exceptions.h"

namespace {

struct ProgressEvent {
    DecodeStage stage;
    int percent;
    std::string message;
    bool operator==(const ProgressEvent&) const = default;
};

// Everything a decode leaves behind.
struct Outcome {
    Bytes pixels;
    bool corrupted = false;
    std::string errorClass;  // empty when it succeeded
    std::string error;
    int64_t position = 0;
    std::vector<ProgressEvent> progress;
};

using DecodeFunction = LzwDecodeResult (*)(TStream&, std::span<uint8_t>, const LzwDecodeOptions&);

// A stream that does not let readers see its bytes in memory: the decoder copies each sub-block
// out of it instead of reading it in place.
class TCopyingStream final : public TStream {
public:
    explicit TCopyingStream(std::span<const uint8_t> bytes) : inner_(bytes) {}
    int64_t Size() const override { return inner_.Size(); }
    int64_t Position() const override { return inner_.Position(); }
    void SetPosition(int64_t position) override { inner_.SetPosition(position); }
    size_t Read(void* buffer, size_t count) override { return inner_.Read(buffer, count); }
    size_t Write(const void*, size_t) override { return 0; }

private:
    TReadOnlyMemoryStream inner_;
};

enum class Source { HeldInMemory, Copied };

// The pixel area starts filled with `stale`: 0 as the reference needs, anything else for the
// decoder, which writes every byte.
Outcome Run(DecodeFunction decode, const Bytes& data, LzwLayout layout, bool interlaced,
            bool tolerant, uint8_t depth, bool listen, Source source = Source::HeldInMemory,
            uint8_t stale = 0) {
    Outcome out;
    out.pixels.assign(static_cast<size_t>(DibRowStride(layout.Width, layout.BitsPerPixel) *
                                          std::max(layout.Height, 0)),
                      stale);
    TReadOnlyMemoryStream held(data);
    TCopyingStream copying(data);
    TStream& stream = source == Source::HeldInMemory ? static_cast<TStream&>(held) : copying;
    LzwDecodeOptions options{
        .Layout = layout, .Interlaced = interlaced, .Tolerant = tolerant, .Depth = depth};
    if (listen)
        options.Progress = [&](DecodeStage stage, uint8_t percent, const std::string& message) {
            out.progress.push_back({stage, percent, message});
        };
    try {
        out.corrupted = decode(stream, out.pixels, options).Corrupted;
    } catch (const Exception& e) {
        out.errorClass = e.ClassName();
        out.error = e.Message();
    }
    out.position = stream.Position();
    return out;
}

// Decodes with both decoders and checks that they agree on everything.
// The decoder, from a stream held in memory and from one it copies out of, against the
// reference; returns the first. The decoder reading in place gets an area of stale bytes.
Outcome Both(const Bytes& data, LzwLayout layout, bool interlaced = false, bool tolerant = true,
             uint8_t depth = 8, bool listen = false) {
    const Outcome reference =
        Run(ReferenceDecodeLzwImage, data, layout, interlaced, tolerant, depth, listen);
    const Outcome held = Run(DecodeLzwImage, data, layout, interlaced, tolerant, depth, listen,
                             Source::HeldInMemory, 0xA5);
    const Outcome copied =
        Run(DecodeLzwImage, data, layout, interlaced, tolerant, depth, listen, Source::Copied);
    for (const Outcome* fast : {&held, &copied}) {
        SCOPED_TRACE(fast == &held ? "read in place" : "copied");
        EXPECT_EQ(fast->pixels, reference.pixels);
        EXPECT_EQ(fast->corrupted, reference.corrupted);
        EXPECT_EQ(fast->errorClass, reference.errorClass);
        EXPECT_EQ(fast->error, reference.error);
        EXPECT_EQ(fast->position, reference.position);
        EXPECT_EQ(fast->progress, reference.progress);
    }
    return held;
}

// An 8-bit frame's pixels, top row first, without the row padding.
Bytes TopDown(const Outcome& out, int width, int height) {
    Bytes rows;
    const int64_t stride = DibRowStride(width, 8);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = out.pixels.data() + (height - 1 - y) * stride;
        rows.insert(rows.end(), row, row + width);
    }
    return rows;
}

TEST(NextInterlaceRow, VisitsEveryRowOnceInInterlaceOrder) {
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {4, {0, 2, 1, 3}},
        {5, {0, 4, 2, 1, 3}},
        {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
        {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
    };
    for (const auto& [height, expected] : cases) {
        std::vector<int> rows;
        int pass = 0;
        for (int row = 0; row < height; row = NextInterlaceRow(row, height, pass))
            rows.push_back(row);
        EXPECT_EQ(rows, expected) << "height " << height;
    }
}

TEST(PutPixel, PacksBitsAndFirstPixelOfAByteReplacesIt) {
    struct Case {
        int bits;
        int width;
        std::vector<uint8_t> values;
        Bytes expectedRow;
    };
    const std::vector<Case> cases = {
        {8, 3, {7, 8, 9}, {7, 8, 9, 0xFF}},  // padding is never written
        {4, 3, {0xA, 0xB, 0xC}, {0xAB, 0xC0, 0xFF, 0xFF}},
        {1, 10, {1, 0, 1, 1, 0, 0, 0, 1, 1, 1}, {0xB1, 0xC0, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes area(4, 0xFF);  // stale bits must not survive the first pixel of a byte
        PixelRowWriter writer = MakePixelRowWriter({c.width, 1, c.bits}, false, area);
        for (uint8_t v : c.values) PutPixel(writer, v);
        EXPECT_EQ(Bytes(area.begin(), area.begin() + static_cast<long>(c.expectedRow.size())),
                  c.expectedRow)
            << c.bits << " bits";
        PutPixel(writer, 1);  // the frame is complete: dropped
        EXPECT_EQ(writer.Y, 1);
    }
}

TEST(PutPixel, FrameOfWidthZeroStoresNothing) {
    Bytes area;  // a width of 0 has a pixel area of 0 bytes
    PixelRowWriter writer = MakePixelRowWriter({0, 3, 8}, false, area);
    for (int i = 0; i < 5; ++i) PutPixel(writer, 9);
    EXPECT_EQ(writer.Y, 3);
}

TEST(NextLzwCode, CrossesSubBlocksAndReportsTheEndOfData) {
    // 3-bit codes 1..7 spread over sub-blocks of one byte, with an empty block in between.
    const Bytes payload = PackCodes({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}});
    Bytes data = FrameData(2, payload, 1);
    data.insert(data.begin() + 3, 0);  // a zero-length block is skipped while bytes follow
    TReadOnlyMemoryStream stream(data);
    uint8_t codeSize = 0;
    stream.ReadBuffer(&codeSize, 1);
    uint8_t block[kLzwSubBlockSize];
    LzwCodeReader reader;
    reader.Block = block;
    reader.CodeWidth = 3;
    reader.CodeMask = 7;
    std::vector<int> codes;
    for (uint16_t code; (code = NextLzwCode(reader, stream)) != LzwNoMoreData;)
        codes.push_back(code);
    // 21 bits in 3 bytes: the padding holds one more whole (zero) code.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(DecodeLzwImage, EdgeCasesOfTheCodeStream) {
    // Minimum code size 2: clear 4, end 5, first free 6, codes 3 bits wide until entry 7.
    struct Case {
        const char* name;
        Bytes data;
        LzwLayout layout;
        uint8_t depth;
        bool tolerant;
        Bytes expectedTopDown;  // compared when the decode succeeds
        bool expectedCorrupted;
        std::string expectedError;
    };
    // A case per line or two reads as a table; the formatter would give each field a line.
    // clang-format off
    const std::vector<Case> cases = {
        {"well formed", FrameData(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 4}})),
         {4, 1, 8}, 2, false, {1, 1, 1, 1}, false, ""},
        {"KwKwK: a code equal to the next free one", FrameData(2, PackCodes({{4, 3}, {2, 3}, {6, 3}, {5, 3}})),
         {3, 1, 8}, 2, false, {2, 2, 2}, false, ""},
        {"no clear code first: the first code defines no entry",
         FrameData(2, PackCodes({{1, 3}, {6, 3}, {5, 3}})), {3, 1, 8}, 2, false, {1, 1, 1}, false, ""},
        {"end code before all pixels leaves index 0",
         FrameData(2, PackCodes({{4, 3}, {3, 3}, {5, 3}})), {3, 1, 8}, 2, false, {3, 0, 0}, false, ""},
        {"end code right after a clear code ends the data",
         FrameData(2, PackCodes({{4, 3}, {2, 3}, {4, 3}, {5, 3}, {2, 3}, {5, 3}})), {3, 1, 8}, 3,
         false, {2, 0, 0}, false, ""},
        {"end code right after the first clear code leaves the frame empty",
         FrameData(2, PackCodes({{4, 3}, {5, 3}})), {2, 1, 8}, 3, false, {0, 0}, false, ""},
        {"clear codes in a row, then data that runs out", FrameData(2, PackCodes({{4, 3}, {4, 3}, {4, 3}})),
         {2, 1, 8}, 3, true, {}, false, "EInvalidGraphicOperation: Stream read error"},
        {"a table code right after a clear code is masked to a pixel",
         FrameData(2, PackCodes({{4, 3}, {6, 3}, {1, 3}, {5, 3}})), {2, 1, 8}, 2, false, {2, 1}, false, ""},
        {"surplus pixels of the last code are dropped",
         FrameData(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}})), {3, 1, 8}, 2, false, {1, 1, 1}, false, ""},
        {"data ending without an end code", FrameData(2, PackCodes({{4, 3}, {1, 3}})),
         {5, 1, 8}, 2, true, {}, false, "EInvalidGraphicOperation: Stream read error"},
        {"data ending right after the last pixel",  // 16 bits: no padding bits left over
         FrameData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {1, 3}, {2, 4}}), 255, false),
         {4, 1, 8}, 2, true, {}, false, "EInvalidGraphicOperation: Stream read error"},
        {"depth 1 roots are masked", FrameData(2, PackCodes({{4, 3}, {3, 3}, {2, 3}, {1, 3}, {5, 4}})),
         {3, 1, 8}, 1, false, {1, 0, 1}, false, ""},
        {"depth above the code size unwinds table codes",
         FrameData(4, PackCodes({{16, 5}, {3, 5}, {9, 5}, {18, 5}, {17, 5}})), {4, 1, 8}, 8, false,
         {3, 9, 3, 9}, false, ""},
        {"code size 9 is accepted", FrameData(9, PackCodes({{512, 10}, {300, 10}, {513, 10}})),
         {1, 1, 8}, 8, false, {300 & 0xFF}, false, ""},
        {"code size 1 refused", FrameData(1, PackCodes({{4, 3}, {1, 3}, {5, 3}})), {2, 1, 8}, 2, false,
         {}, false, "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
        {"code size 0 refused", FrameData(0, {}), {2, 1, 8}, 2, false, {}, false,
         "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
        {"code size 10 refused", FrameData(10, {}), {2, 1, 8}, 2, false, {}, false,
         "EInvalidGraphicOperation: GIF code size not in range 2 to 9"},
        {"code size 12 clamped to 9: one pixel per clear code, then stop",
         FrameData(12, PackCodes({{512, 10}, {7, 10}, {512, 10}, {9, 10}, {3, 10}, {513, 10}})),
         {4, 1, 8}, 8, true, {7, 9, 0, 0}, true, ""},
        {"code size 1 clamped to 2: stops at the first table walk",
         FrameData(1, PackCodes({{4, 3}, {1, 3}, {1, 3}, {5, 3}})), {3, 1, 8}, 2, true, {1, 0, 0}, true, ""},
        {"loop among entries, tolerant",
         FrameData(2, PackCodes({{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}, {5, 4}})), {9, 1, 8}, 2, true,
         {3, 0, 0, 3, 0, 0, 0, 0, 0}, true, ""},
        {"loop among entries, not tolerant",
         FrameData(2, PackCodes({{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}, {5, 4}})), {9, 1, 8}, 2, false,
         {}, false, "EInvalidGraphicOperation: GIF encoded data is corrupt"},
        {"missing code size byte", Bytes{}, {1, 1, 8}, 8, true, {}, false, "EReadError: Stream read error"},
        {"sub-block shorter than its length byte", Bytes{2, 9, 0x4C}, {1, 1, 8}, 8, true, {}, false,
         "EReadError: Stream read error"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Both(c.data, c.layout, false, c.tolerant, c.depth);
        const std::string error = out.errorClass.empty() ? "" : out.errorClass + ": " + out.error;
        EXPECT_EQ(error, c.expectedError);
        EXPECT_EQ(out.corrupted, c.expectedCorrupted);
        if (c.expectedError.empty()) {
            EXPECT_EQ(TopDown(out, c.layout.Width, c.layout.Height), c.expectedTopDown);
        }
    }
}

TEST(DecodeLzwImage, CodesGrowToTwelveBitsAndClearCodesResetTheTable) {
    // Random indices of depth 8 long enough to fill the table several times.
    TestRandom random(7);
    Bytes indices(64 * 1024);
    for (uint8_t& v : indices) v = static_cast<uint8_t>(random.Below(5) == 0 ? random.Next() : 17);
    const Bytes data = FrameData(8, LzwEncodePayload(indices, 8));
    const Outcome out = Both(data, {256, 256, 8});
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(TopDown(out, 256, 256), indices);

    // Without clear codes the table fills up and every later code stays 12 bits wide; a clear
    // code then brings back 3-bit codes, and the table fills again from entry 6: the codes
    // after the clear use entries defined anew (6 and 7 at 3 bits; then 4 bits, with 9 given
    // before it is defined, as the encoder does for a run that repeats its own start).
    std::vector<std::pair<int, int>> codes{{4, 3}};
    int width = 3, next = 6;
    Bytes expected;
    for (int i = 0; i < 5000; ++i) {
        codes.push_back({i % 2, width});
        expected.push_back(static_cast<uint8_t>(i % 2));
        if (i > 0 && next < 4096 && ++next >= (1 << width) && width < 12) ++width;
    }
    ASSERT_EQ(width, 12);
    codes.insert(codes.end(), {{4, 12}, {3, 3}, {2, 3}, {6, 3}, {7, 4}, {9, 4}, {8, 4}, {5, 4}});
    // 3; 2 (6 = 3 2); 6 = 3 2 (7 = 2 3); 7 = 2 3 (8 = 3 2 2); 9 = 2 3 2; 8 = 3 2 2.
    expected.insert(expected.end(), {3, 2, 3, 2, 2, 3, 2, 3, 2, 3, 2, 2});
    // With progress reports every code goes through the decoder's careful path; without, most
    // go through its fast runs.
    for (const bool listen : {false, true}) {
        SCOPED_TRACE(listen ? "reporting progress" : "fast runs");
        const Outcome full =
            Both(FrameData(2, PackCodes(codes)), {5012, 1, 8}, false, false, 2, listen);
        ASSERT_EQ(full.error, "");
        EXPECT_EQ(TopDown(full, 5012, 1), expected);
    }
}

TEST(DecodeLzwImage, StopsOneCodeAfterTheFrameIsComplete) {
    // One pixel frames; after the pixel code, one more code is read and the rest never is.
    Bytes payload = PackCodes({{4, 3}, {1, 3}, {2, 3}});
    Bytes data = FrameData(2, payload, 255, false);
    data.push_back(200);  // a broken sub-block the decoder must not reach
    const Outcome out = Both(data, {1, 1, 8}, false, true, 2);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.position, 1 + 1 + static_cast<int64_t>(payload.size()));
}

TEST(DecodeLzwImage, WidthZeroDecodesWithoutStoringAPixel) {
    const Bytes data = FrameData(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {1, 3}, {5, 3}}));
    for (bool interlaced : {false, true}) {
        const Outcome out = Both(data, {0, 3, 8}, interlaced, true, 2);
        EXPECT_EQ(out.error, "");
        EXPECT_TRUE(out.pixels.empty());
    }
}

TEST(DecodeLzwImage, ProgressIsReportedOnlyToAListener) {
    const Bytes data = FrameData(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 4}}), 1);
    const Outcome out = Both(data, {5, 1, 8}, false, true, 2, true);
    ASSERT_GE(out.progress.size(), 3u);
    EXPECT_EQ(out.progress.front(), (ProgressEvent{DecodeStage::Starting, 0, ""}));
    EXPECT_EQ(out.progress.back(), (ProgressEvent{DecodeStage::Ending, 100, ""}));
    for (size_t i = 1; i + 1 < out.progress.size(); ++i)
        EXPECT_EQ(out.progress[i].stage, DecodeStage::Running);

    const Outcome failed = Both(FrameData(2, PackCodes({{4, 3}})), {5, 1, 8}, false, true, 2, true);
    EXPECT_EQ(failed.progress.back(), (ProgressEvent{DecodeStage::Ending, 0, "Stream read error"}));
}

TEST(DecodeLzwImage, AgreesWithTheReferenceOnCorpusFramesInEveryLayout) {
    for (const auto& path : CorpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        const auto frames = SplitGifFrames(ReadFileBytes(path));
        for (const RawFrame& frame : frames) {
            for (int bits : {8, 4, 1}) {
                const bool interlaced = bits == 4 ? !frame.interlaced : frame.interlaced;
                Both(frame.data, {frame.width, frame.height, bits}, interlaced, true,
                     static_cast<uint8_t>(frame.depth), bits == 1);
            }
        }
    }
}

TEST(DecodeLzwImage, AgreesWithTheReferenceOnDamagedData) {
    const auto frames = SplitGifFrames(ReadFileBytes(std::string(ANIMPAD_CORPUS_DIR) + "/hat.gif"));
    const Bytes& original = frames.at(0).data;
    TestRandom random(11);
    for (int round = 0; round < 300; ++round) {
        Bytes data = original;
        const int flips = 1 + static_cast<int>(random.Below(8));
        for (int i = 0; i < flips; ++i)
            data[1 + random.Below(static_cast<uint32_t>(data.size() - 1))] ^=
                static_cast<uint8_t>(1u << random.Below(8));
        if (round % 3 == 0) data.resize(1 + random.Below(static_cast<uint32_t>(data.size())));
        const LzwLayout layout{90 + static_cast<int>(random.Below(3)) - 1, 112,
                               round % 5 == 0 ? 4 : 8};
        Both(data, layout, round % 7 == 0, round % 2 == 0,
             static_cast<uint8_t>(1 + random.Below(8)), round % 10 == 0);
    }
}

TEST(DecodeLzwImage, AgreesWithTheReferenceOnRandomCodeStreams) {
    TestRandom random(3);
    for (int round = 0; round < 3000; ++round) {
        const uint8_t codeSize = static_cast<uint8_t>(random.Below(12));
        Bytes payload(random.Below(700));
        // Mostly small codes, so that the table fills and strings grow.
        for (uint8_t& b : payload)
            b = static_cast<uint8_t>(random.Below(4) == 0 ? random.Next() : random.Below(3));
        const LzwLayout layout{static_cast<int>(random.Below(40)),
                               static_cast<int>(random.Below(40)),
                               std::array<int, 4>{1, 4, 8, 8}[random.Below(4)]};
        Both(FrameData(codeSize, payload, 1 + static_cast<int>(random.Below(255)),
                       random.Below(2) == 0),
             layout, random.Below(2) == 0, random.Below(4) != 0,
             static_cast<uint8_t>(1 + random.Below(8)), random.Below(20) == 0);
    }
}

// An encoder's side of the table, for code streams made by hand: what each code stands for,
// the entry it defines and the width it is written in, as the format has them. The table is
// never cleared but at the start, so once it is full codes define nothing.
class HandMadeCodes {
public:
    explicit HandMadeCodes(int minCodeSize)
        : clear_(1 << minCodeSize), next_(clear_ + 2), width_(minCodeSize + 1) {
        for (int root = 0; root < clear_; ++root) table_[root] = {static_cast<uint8_t>(root)};
        codes_.push_back({clear_, width_});
    }

    int Next() const { return next_; }

    void Put(int code) {
        Bytes string = code < next_ ? table_.at(code) : table_.at(old_);
        if (code >= next_) string.push_back(string.front());  // the entry about to be defined
        pixels_.insert(pixels_.end(), string.begin(), string.end());
        codes_.push_back({code, width_});
        if (old_ >= 0 && next_ < 4096) {
            table_[next_] = table_.at(old_);
            table_[next_].push_back(string.front());
            if (++next_ >= (1 << width_) && width_ < 12) ++width_;
        }
        old_ = code;
    }

    Bytes Finish() {
        codes_.push_back({clear_ + 1, width_});
        return PackCodes(codes_);
    }
    const Bytes& Pixels() const { return pixels_; }

private:
    int clear_;
    int next_;
    int width_;
    int old_ = -1;
    std::map<int, Bytes> table_;
    std::vector<std::pair<int, int>> codes_;
    Bytes pixels_;
};

// The table fills up without a clear code; the codes that follow name entries up to its very
// last one, strings of up to 31 pixels, and define nothing: the last entry reads the same
// before and after them.
TEST(DecodeLzwImage, CodesAfterTheTableFilledNameItsLateEntries) {
    HandMadeCodes codes(8);
    // Pairs of roots, each pair once: a step through the roots that changes every 256 codes.
    int root = 0;
    for (int i = 0; codes.Next() < 4096 - 30; ++i) {
        codes.Put(root);
        root = (root + 2 * (i / 256) + 1) % 256;
    }
    // Each code the entry about to be defined: the strings grow to 31 pixels at entry 4095.
    while (codes.Next() < 4096) codes.Put(codes.Next());
    for (const int late : {4095, 4094, 258, 4095, 3000, 7, 4080, 4066, 4095}) codes.Put(late);
    const Bytes data = FrameData(8, codes.Finish());
    const int width = static_cast<int>(codes.Pixels().size());
    for (const bool listen : {false, true}) {
        SCOPED_TRACE(listen ? "reporting progress" : "fast runs");
        const Outcome out = Both(data, {width, 1, 8}, false, false, 8, listen);
        ASSERT_EQ(out.error, "");
        EXPECT_FALSE(out.corrupted);
        EXPECT_EQ(TopDown(out, width, 1), codes.Pixels());
    }
}

// Sub-blocks cut short or framed oddly, made by hand, each read from a stream held in memory
// (in place) and from one the decoder copies out of: the same pixels, the same failure and the
// same position afterwards.
TEST(DecodeLzwImage, DamagedSubBlocksReadInPlaceAndCopied) {
    // Clear, 1, 2, 3 in 3 bits, the end code in 4: 16 bits, two bytes.
    const Bytes payload = PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}});
    ASSERT_EQ(payload.size(), 2u);
    const uint8_t b0 = payload[0], b1 = payload[1];
    const std::string kReadError = "EReadError: Stream read error";
    const struct {
        const char* name;
        Bytes data;
        std::string error;
    } cases[] = {
        {"the last sub-block ends the data, no terminator", {2, 2, b0, b1}, ""},
        {"one sub-block a byte each, then the terminator", {2, 1, b0, 1, b1, 0}, ""},
        {"an empty sub-block between two others", {2, 1, b0, 0, 1, b1, 0}, ""},
        {"a length byte one past the data", {2, 3, b0, b1}, kReadError},
        {"a length byte as the last byte", {2, 1, b0, 1}, kReadError},
        {"a code cut by a sub-block cut short", {2, 1, b0, 5, b1}, kReadError},
        {"a long length byte over a short rest", {2, 255, b0, b1, 0}, kReadError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool tolerant : {false, true}) {
            const Outcome out = Both(c.data, {3, 1, 8}, false, tolerant, 2);
            EXPECT_EQ(out.errorClass.empty() ? "" : out.errorClass + ": " + out.error, c.error);
            if (c.error.empty()) {
                EXPECT_EQ(TopDown(out, 3, 1), (Bytes{1, 2, 3}));
                // Nothing is read past the end code's sub-block.
                EXPECT_EQ(out.position, static_cast<int64_t>(c.data.size()) -
                                            (c.data.back() == 0 ? 1 : 0));
            } else {
                EXPECT_EQ(out.position, static_cast<int64_t>(c.data.size()));
            }
        }
    }
}

}  // namespace
