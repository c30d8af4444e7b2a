#include "gif/lzw_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>

#include "gif/gif_messages.h"
#include "platform/base/exceptions.h"

// How this decoder is fast while giving exactly the results of the step-by-step algorithm:
//
// - Codes come out of a 64-bit bit buffer fed from whole sub-blocks. A sub-block is read only
//   when the bits in hand do not hold a whole code, which is the moment the plain window-based
//   reader would read it, so the same sub-blocks are read (and fail) and the stream is left at
//   the same position.
// - Every table entry knows the length of its string, so a string is unwound straight into its
//   place in the pixel row, last character first, with no stack in between.
//
// The lengths are exact while the table is a clean tree: every entry defined since the last
// clear code with a prefix below its own index. Well-formed data always keeps it so. Data that
// refers to an entry not yet defined (a code above the next free one, or a table code right
// after a clear code) can make entries point at stale or later ones, even in loops; from the
// first such code on the decode goes on with the literal walk over the prefix and suffix
// tables, which handles every case the way the algorithm describes.

namespace {

constexpr int kTableSize = 4096;
constexpr int kStackSize = kTableSize + 1;
constexpr int kMaxCodeWidth = 12;

// The prefix and suffix tables, entry lengths, and the stack of the literal walk.
struct LzwTables {
    std::array<uint16_t, kTableSize> Prefix{};
    std::array<uint8_t, kTableSize> Suffix{};
    std::array<uint16_t, kTableSize> Length{};
    std::array<uint8_t, kStackSize + 1> Stack{};
};

void ThrowDecoderError(const char* text) { throw EInvalidGraphicOperation(text); }

// Pulls the next sub-block into the reader; false when the stream has no byte left.
bool ReadSubBlock(LzwCodeReader& reader, TStream& data) {
    uint8_t length = 0;
    if (!data.ReadByte(length)) return false;
    data.ReadBuffer(reader.Block, length);
    reader.Next = reader.Block;
    reader.End = reader.Block + length;
    return true;
}

inline void SetCodeWidth(LzwCodeReader& reader, int width) {
    reader.CodeWidth = width;
    reader.CodeMask = (1u << width) - 1;
}

inline uint8_t PixelMask(uint8_t depth) {
    return depth >= 8 ? 0xFF : static_cast<uint8_t>((1u << depth) - 1);
}

// Moves the writer to the start of row Y (or past the frame).
inline void EnterRow(PixelRowWriter& writer) {
    if (writer.Y < writer.Height)
        writer.Row = writer.Area + (writer.Height - 1 - writer.Y) * writer.Stride;
}

inline void FinishRow(PixelRowWriter& writer) {
    writer.X = 0;
    writer.Y = writer.Interlaced ? NextInterlaceRow(writer.Y, writer.Height, writer.Pass)
                                 : writer.Y + 1;
    EnterRow(writer);
}

// The same as PutPixel for every value of a run, with whole row pieces copied at 8 bits.
void PutRun(PixelRowWriter& writer, const uint8_t* values, int count) {
    if (writer.BitsPerPixel != 8 || writer.Width <= 0) {
        for (int i = 0; i < count; ++i) PutPixel(writer, values[i]);
        return;
    }
    while (count > 0 && writer.Y < writer.Height) {
        const int piece = std::min(count, writer.Width - writer.X);
        std::memcpy(writer.Row + writer.X, values, static_cast<size_t>(piece));
        values += piece;
        count -= piece;
        writer.X += piece;
        if (writer.X == writer.Width) FinishRow(writer);
    }
}

class FrameDecoder {
public:
    FrameDecoder(TStream& data, const LzwLayout& layout, bool interlaced, bool tolerant,
                 uint8_t depth, std::span<uint8_t> pixels, bool& corrupted,
                 const DecodeProgressCallback& progress)
        : data_(data),
          tolerant_(tolerant),
          mask_(PixelMask(depth)),
          writer_(MakePixelRowWriter(layout, interlaced, pixels)),
          corrupted_(corrupted),
          progress_(progress) {}

    void Run();

private:
    template <bool kReport>
    void DecodeCodes();
    template <bool kReport>
    void DecodeCodesLiterally();

    void ResetTable();
    void AddEntry(uint16_t prefix, uint8_t suffix, uint16_t length);
    template <bool kReport>
    uint16_t ReadCodeAndReport();
    void EmitClean(uint16_t code, uint16_t length, bool repeatFirst);

    TStream& data_;
    const bool tolerant_;
    const uint8_t mask_;
    PixelRowWriter writer_;
    bool& corrupted_;
    const DecodeProgressCallback& progress_;
    LzwCodeReader reader_;
    std::unique_ptr<LzwTables> tables_;

    uint16_t minCodeSize_ = 0;
    uint16_t clearCode_ = 0;
    uint16_t endCode_ = 0;
    uint16_t firstFree_ = 0;
    uint16_t nextFree_ = 0;
    uint32_t codeLimit_ = 0;
    uint16_t code_ = 0;
    uint16_t oldCode_ = 0;
    uint8_t firstChar_ = 0;
    bool tableFull_ = false;
};

void FrameDecoder::ResetTable() {
    SetCodeWidth(reader_, minCodeSize_ + 1);
    codeLimit_ = 1u << reader_.CodeWidth;
    nextFree_ = firstFree_;
}

void FrameDecoder::AddEntry(uint16_t prefix, uint8_t suffix, uint16_t length) {
    if (tableFull_) return;
    tables_->Prefix[nextFree_] = prefix;
    tables_->Suffix[nextFree_] = suffix;
    tables_->Length[nextFree_] = length;
    ++nextFree_;
    if (nextFree_ >= codeLimit_) {
        if (reader_.CodeWidth == kMaxCodeWidth) {
            tableFull_ = true;
        } else {
            SetCodeWidth(reader_, reader_.CodeWidth + 1);
            codeLimit_ <<= 1;
        }
    }
}

template <bool kReport>
uint16_t FrameDecoder::ReadCodeAndReport() {
    const uint16_t code = NextLzwCode(reader_, data_);
    if constexpr (kReport) {
        const int64_t size = data_.Size();
        if (size > 0) {
            const double share = static_cast<double>(data_.Position()) / static_cast<double>(size);
            progress_(DecodeStage::Running, static_cast<uint8_t>(share * 100), std::string());
        }
    }
    return code;
}

// Writes the string of a clean code (length characters; with repeatFirst, the string of the code
// followed by the first character of the previous string) and sets firstChar_.
void FrameDecoder::EmitClean(uint16_t code, uint16_t length, bool repeatFirst) {
    const uint16_t* prefix = tables_->Prefix.data();
    const uint8_t* suffix = tables_->Suffix.data();
    PixelRowWriter& w = writer_;
    uint8_t* target;
    uint8_t* scratch = tables_->Stack.data();
    const bool inRow = w.BitsPerPixel == 8 && length <= w.Width - w.X;
    if (inRow) {
        target = w.Row + w.X;
    } else {
        // Clean strings are at most one longer than the table; this only guards the buffer.
        if (length > kStackSize) ThrowDecoderError(gif_messages::kCorruptData.Text);
        target = scratch;
    }
    // Written from the end; a clean chain reaches a root after exactly its links, and the
    // bounds hold whatever the table says.
    uint8_t* p = target + length;
    if (repeatFirst) *--p = firstChar_;
    while (p > target + 1) {
        *--p = suffix[code];
        code = prefix[code];
    }
    firstChar_ = static_cast<uint8_t>(code & mask_);
    *target = firstChar_;
    if (inRow) {
        w.X += length;
        if (w.X == w.Width) FinishRow(w);
    } else {
        PutRun(w, scratch, length);
    }
}

template <bool kReport>
void FrameDecoder::DecodeCodes() {
    code_ = NextLzwCode(reader_, data_);
    if (code_ != clearCode_ && code_ != endCode_ && code_ != LzwNoMoreData &&
        writer_.Y < writer_.Height) {
        // Data without a leading clear code starts as if it had one: its first code is a
        // single character and defines no entry, as every common encoder and decoder expects.
        oldCode_ = code_;
        firstChar_ = static_cast<uint8_t>(code_ & mask_);
        PutPixel(writer_, firstChar_);
        code_ = ReadCodeAndReport<kReport>();
    }
    while (code_ != endCode_ && code_ != LzwNoMoreData && writer_.Y < writer_.Height) {
        if (code_ == clearCode_) {
            ResetTable();
            code_ = NextLzwCode(reader_, data_);
            oldCode_ = code_;
            if (code_ == LzwNoMoreData) break;
            firstChar_ = static_cast<uint8_t>(code_ & mask_);
            PutPixel(writer_, firstChar_);
            tableFull_ = false;
        } else {
            if (code_ > nextFree_ || oldCode_ >= nextFree_ || corrupted_) {
                DecodeCodesLiterally<kReport>();
                return;
            }
            const uint16_t code = code_;
            if (code < clearCode_) {
                // A root: one character, which is also the next entry's suffix.
                const uint8_t value = static_cast<uint8_t>(code & mask_);
                firstChar_ = value;
                PutPixel(writer_, value);
                AddEntry(oldCode_, value,
                         static_cast<uint16_t>(tables_->Length[oldCode_] + 1));
            } else if (code < nextFree_) {
                const uint16_t length = tables_->Length[code];
                EmitClean(code, length, false);
                AddEntry(oldCode_, firstChar_,
                         static_cast<uint16_t>(tables_->Length[oldCode_] + 1));
            } else {
                // The code about to be defined: the previous string and its first character.
                const uint16_t length = static_cast<uint16_t>(tables_->Length[oldCode_] + 1);
                EmitClean(oldCode_, length, true);
                AddEntry(oldCode_, firstChar_, length);
            }
            oldCode_ = code;
        }
        code_ = ReadCodeAndReport<kReport>();
    }
}

// The algorithm step by step: every string is unwound over the prefix links onto the stack, with
// the check for a loop among the entries.
template <bool kReport>
void FrameDecoder::DecodeCodesLiterally() {
    const uint16_t* prefix = tables_->Prefix.data();
    const uint8_t* suffix = tables_->Suffix.data();
    uint8_t* stack = tables_->Stack.data();
    while (code_ != endCode_ && code_ != LzwNoMoreData && writer_.Y < writer_.Height) {
        if (code_ == clearCode_) {
            ResetTable();
            code_ = NextLzwCode(reader_, data_);
            oldCode_ = code_;
            if (code_ == LzwNoMoreData) break;
            firstChar_ = static_cast<uint8_t>(code_ & mask_);
            PutPixel(writer_, firstChar_);
            tableFull_ = false;
        } else {
            const uint16_t incoming = code_;
            int count = 0;
            uint16_t current = incoming;
            if (incoming >= nextFree_) {
                current = oldCode_;
                stack[count++] = firstChar_;
            }
            while (current >= clearCode_) {
                if (count > kTableSize) {
                    if (!tolerant_) ThrowDecoderError(gif_messages::kCorruptData.Text);
                    corrupted_ = true;
                    break;
                }
                stack[count++] = suffix[current];
                current = prefix[current];
            }
            if (corrupted_) return;
            firstChar_ = static_cast<uint8_t>(current & mask_);
            stack[count++] = firstChar_;
            while (count > 0) PutPixel(writer_, stack[--count]);
            // Lengths are no longer kept: this walk does not need them.
            AddEntry(oldCode_, firstChar_, 0);
            oldCode_ = incoming;
        }
        code_ = ReadCodeAndReport<kReport>();
    }
}

void FrameDecoder::Run() {
    tables_ = std::make_unique<LzwTables>();
    uint8_t codeSize = 0;
    data_.ReadBuffer(&codeSize, 1);
    if (codeSize < 2 || codeSize > 9) {
        if (!tolerant_) ThrowDecoderError(gif_messages::kCodeSizeRange.Text);
        corrupted_ = true;
        codeSize = std::clamp<uint8_t>(codeSize, 2, 9);
    }
    minCodeSize_ = codeSize;
    clearCode_ = static_cast<uint16_t>(1u << codeSize);
    endCode_ = static_cast<uint16_t>(clearCode_ + 1);
    firstFree_ = static_cast<uint16_t>(clearCode_ + 2);
    // Roots are one character long; the clear and end codes, never defined, unwind as two zeros.
    std::fill_n(tables_->Length.begin(), clearCode_, uint16_t{1});
    tables_->Length[clearCode_] = 2;
    tables_->Length[endCode_] = 2;
    ResetTable();

    if (progress_) {
        DecodeCodes<true>();
    } else {
        DecodeCodes<false>();
    }
    if (code_ == LzwNoMoreData) ThrowDecoderError(gif_messages::kStreamReadError.Text);
}

}  // namespace

int64_t DibRowStride(int32_t width, int bitsPerPixel) {
    if (width <= 0) return 0;
    return (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

uint16_t NextLzwCode(LzwCodeReader& reader, TStream& data) {
    const int width = reader.CodeWidth;
    while (reader.BitCount < width) {
        if (reader.Next != reader.End) {
            // Top the bit buffer up with whole bytes of the current sub-block.
            while (reader.BitCount <= 56 && reader.Next != reader.End) {
                reader.Bits |= static_cast<uint64_t>(*reader.Next++) << reader.BitCount;
                reader.BitCount += 8;
            }
        } else if (!ReadSubBlock(reader, data)) {
            return LzwNoMoreData;
        }
    }
    const uint16_t code = static_cast<uint16_t>(reader.Bits & reader.CodeMask);
    reader.Bits >>= width;
    reader.BitCount -= width;
    return code;
}

PixelRowWriter MakePixelRowWriter(const LzwLayout& layout, bool interlaced,
                                  std::span<uint8_t> pixels) {
    PixelRowWriter writer;
    writer.Width = layout.Width;
    writer.Height = std::max(layout.Height, 0);
    writer.BitsPerPixel = layout.BitsPerPixel;
    writer.Interlaced = interlaced;
    writer.Stride = DibRowStride(layout.Width, layout.BitsPerPixel);
    if (static_cast<uint64_t>(writer.Stride) * static_cast<uint64_t>(writer.Height) >
        pixels.size())
        throw EInvalidGraphicOperation("Pixel area too small for the frame");
    writer.Area = pixels.data();
    EnterRow(writer);
    return writer;
}

void PutPixel(PixelRowWriter& writer, uint8_t value) {
    if (writer.Y >= writer.Height) return;
    if (writer.Width > 0) {
        const int32_t x = writer.X;
        switch (writer.BitsPerPixel) {
            case 8:
                writer.Row[x] = value;
                break;
            case 4: {
                uint8_t& byte = writer.Row[x / 2];
                byte = (x % 2 == 0) ? static_cast<uint8_t>(value << 4)
                                    : static_cast<uint8_t>(byte | value);
                break;
            }
            case 1: {
                uint8_t& byte = writer.Row[x / 8];
                byte = (x % 8 == 0) ? static_cast<uint8_t>(value << 7)
                                    : static_cast<uint8_t>(byte | (value << (7 - x % 8)));
                break;
            }
            default:
                break;
        }
    }
    if (++writer.X < writer.Width) return;
    FinishRow(writer);
}

int32_t NextInterlaceRow(int32_t row, int32_t height, int& pass) {
    row += pass <= 1 ? 8 : pass == 2 ? 4 : 2;
    if (row < height) return row;
    if (pass == 0) {
        pass = 1;
        row = 4;
        if (height > 4) return row;
    }
    if (pass == 1) {
        pass = 2;
        row = 2;
        if (height > 2) return row;
    }
    if (pass == 2) {
        pass = 3;
        return 1;
    }
    return row;
}

void DecodeLzwImage(TStream& data, const LzwLayout& layout, bool interlaced, bool tolerant,
                    uint8_t depth, std::span<uint8_t> pixels, bool& corrupted,
                    const DecodeProgressCallback& progress) {
    corrupted = false;
    FrameDecoder decoder(data, layout, interlaced, tolerant, depth, pixels, corrupted, progress);
    if (progress) progress(DecodeStage::Starting, 0, std::string());
    try {
        decoder.Run();
    } catch (const std::exception& error) {
        if (progress) progress(DecodeStage::Ending, 0, error.what());
        throw;
    }
    if (progress) progress(DecodeStage::Ending, 100, std::string());
}
