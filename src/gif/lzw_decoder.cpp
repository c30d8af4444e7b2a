#include "gif/lzw_decoder.h"
#include "gif/lzw_internals.h"

#include <algorithm>
#include <array>
#include <bit>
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
// - Every table entry knows the length of its string and keeps its string's last characters,
//   those from the last multiple of 8 on, as one 64-bit word, with a link to the entry that
//   holds the characters before them. A string is thus written as 8-byte words, back to front,
//   one word per 8 characters: a short string (most of them) by a single store, a long run of one
//   colour without a byte-by-byte walk.
// - Runs of ordinary codes (the bulk of every image) go through a small loop whose state lives
//   in registers and that writes the strings one after another into a batch buffer, with no
//   thought of rows; the batch is then copied into the rows piece by piece. It hands every other
//   case (clear and end codes, sub-block ends) back to the general loop.
// - Nothing is allocated or cleared per frame: the tables are kept per thread.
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

// Characters per word of a string's tail.
constexpr uint32_t kWord = 8;
// The length of the clear and end codes' entries, longer than any string.
constexpr uint16_t kNotAString = 0xFFFF;
// Pixels the fast run writes before the batch is copied into the rows.
constexpr int kBatch = 8192;

// A tail word holds its first character in its lowest byte.
static_assert(std::endian::native == std::endian::little);

// The string table, and the stack of the literal walk (also the batch of the fast run and the
// scratch area for a string of the general loop).
//
// An entry's string is kept twice. For the fast writing: its tail, the last characters from
// index 8 x ((length - 1) / 8) on, in the low bytes of a word (the bytes past the string hold
// anything), and its shape: the length in the low half, and in the high half the tail prefix,
// the entry whose string is the characters before the tail (a length that is a multiple of 8,
// so its own tail is a whole word; meaningless for strings of up to 8 characters). A string one
// character longer that ends in the same word has the same tail prefix, so its shape is the old
// one plus 1. For the literal walk: the code of the string without its last character; that
// character is the tail's byte at the length's place (see LastChar). One array per field, so
// that the hot loop reaches every field of an entry from its code alone.
//
// Nothing is zero-filled up front: small frames would spend most of their time clearing 64 KB.
// The fast writing reads only roots (set up per decode) and entries defined since the last
// clear code; the literal walk may read any entry, so the entries no code has defined yet are
// zeroed when it takes over (see ZeroUndefinedEntries). One entry past the table takes the
// definitions of a full table, which are then dropped, so that the fast run need not ask.
struct LzwTables {
    std::array<uint64_t, kTableSize + 1> Tail;
    std::array<uint32_t, kTableSize + 1> Shape;
    std::array<uint16_t, kTableSize + 1> Prefix;
    // A batch, then room for one more string of up to the table's size and the bytes written
    // past its end.
    std::array<uint8_t, kBatch + kStackSize + kWord> Stack;
    // The roots' lengths and tails depend only on the clear code and the pixel mask, and no
    // decode writes below its first free code: set up once for the pair last used.
    uint16_t RootsClearCode = 0;
    uint8_t RootsMask = 0;
};

inline uint32_t LengthOf(uint32_t shape) { return shape & 0xFFFF; }
inline uint32_t TailPrefixOf(uint32_t shape) { return shape >> 16; }
inline uint32_t MakeShape(uint32_t length, size_t tailPrefix) {
    return length | static_cast<uint32_t>(tailPrefix) << 16;
}

// Defines entry as the string of old followed by c: the old tail with c stored at its place;
// after a whole old tail (a length that is a multiple of 8) c starts a new word.
inline void DefineEntry(LzwTables& t, size_t entry, size_t old, uint8_t c) {
    const uint32_t oldShape = t.Shape[old];
    const uint32_t used = LengthOf(oldShape) % kWord;
    t.Tail[entry] = t.Tail[old];
    std::memcpy(reinterpret_cast<uint8_t*>(&t.Tail[entry]) + used, &c, 1);
    t.Shape[entry] = used != 0 ? oldShape + 1 : MakeShape(LengthOf(oldShape) + 1, old);
    t.Prefix[entry] = static_cast<uint16_t>(old);
}

// The last character of an entry's string, for the literal walk. The walk defines its entries
// as strings of length 1 (see FrameDecoder::AddEntry), and a zeroed entry gives 0.
inline uint8_t LastChar(const LzwTables& t, size_t code) {
    const uint32_t at = (LengthOf(t.Shape[code]) - 1) % kWord;
    return static_cast<uint8_t>(t.Tail[code] >> (8 * at));
}

// Writes a string of the given shape and tail, word by word from the back. Writes up to 7 bytes
// past the string's end.
inline void WriteString(uint8_t* out, const LzwTables& t, uint32_t shape, uint64_t tail) {
    uint8_t* p = out + ((LengthOf(shape) - 1) & ~(kWord - 1));
    std::memcpy(p, &tail, sizeof tail);
    size_t tailPrefix = TailPrefixOf(shape);
    while (p != out) {
        p -= kWord;
        std::memcpy(p, &t.Tail[tailPrefix], sizeof(uint64_t));
        tailPrefix = TailPrefixOf(t.Shape[tailPrefix]);
    }
}

// The first character of a defined entry's string: the lowest byte of its first word.
inline uint8_t FirstChar(const LzwTables& t, size_t code) {
    while (LengthOf(t.Shape[code]) > kWord) code = TailPrefixOf(t.Shape[code]);
    return static_cast<uint8_t>(t.Tail[code]);
}

// The tables of the last decode on this thread, kept for the next one: allocating them anew
// for every frame costs more than decoding a small frame (the memory goes back to the system and
// comes back page by page). A decode takes them out while it runs, so a decode started while
// another one runs on the same thread (from a progress report) simply gets fresh tables.
class TablesOnLoan {
public:
    TablesOnLoan() : tables_(std::move(spare_)) {
        if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
    }
    ~TablesOnLoan() { spare_ = std::move(tables_); }
    TablesOnLoan(const TablesOnLoan&) = delete;
    TablesOnLoan& operator=(const TablesOnLoan&) = delete;

    LzwTables* operator->() const { return tables_.get(); }
    LzwTables& operator*() const { return *tables_; }

private:
    std::unique_ptr<LzwTables> tables_;
    static thread_local std::unique_ptr<LzwTables> spare_;
};

thread_local std::unique_ptr<LzwTables> TablesOnLoan::spare_;

[[noreturn]] void ThrowDecoderError(const char* text) { throw EInvalidGraphicOperation(text); }

// Pulls the next sub-block into the reader; false when the stream has no byte left.
bool ReadSubBlock(LzwCodeReader& reader, TStream& data) {
    uint8_t length = 0;
    if (!data.ReadByte(length)) return false;
    data.ReadBuffer(reader.Block, length);
    reader.Next = reader.Block;
    reader.End = reader.Block + length;
    return true;
}

// Adds the whole bytes that fit in the bit buffer, reading eight at once; next must have eight
// bytes before its end. Those beyond the whole bytes taken are taken again next time.
inline void TakeWord(uint64_t& bits, int& count, const uint8_t*& next) {
    uint64_t word;
    std::memcpy(&word, next, sizeof word);
    bits |= word << count;
    const int taken = (63 - count) >> 3;
    next += taken;
    count += 8 * taken;
}

// Tops the bit buffer up from the current sub-block; true when it then holds width bits.
inline bool TopUp(uint64_t& bits, int& count, const uint8_t*& next, const uint8_t* end, int width) {
    if (end - next >= 8) {
        TakeWord(bits, count, next);
    } else {
        while (count <= 56 && next != end) {
            bits |= static_cast<uint64_t>(*next++) << count;
            count += 8;
        }
    }
    return count >= width;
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
    ++writer.RowsDone;
    writer.Y =
        writer.Interlaced ? NextInterlaceRow(writer.Y, writer.Height, writer.Pass) : writer.Y + 1;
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

// The state the fast run works on, copied in and out so that it lives in registers: the bit
// buffer and the rest of the sub-block, the code width, the table's next free code, the old
// code, and where the batch is written and where it must stop.
struct FastRun {
    uint64_t Bits;
    int Count;
    const uint8_t* Next;
    const uint8_t* Stop;
    int Width;
    uint32_t CodeMask;
    size_t NextFree;
    size_t Old;
    uint8_t* At;
    const uint8_t* Limit;
};

// Decodes the ordinary codes that follow, the bulk of every image, with nothing else to look
// after: each one a defined entry or the entry about to be defined, with its bits already in
// the current sub-block. Their strings go one after another from At on, whatever the rows; At
// must have room for a string of the table's size past Limit. Requires the old code to be a
// defined entry. Stops before any other code (a clear or end code, a code above the next free
// one, the end of the sub-block's bits), leaving it unread, or after the code that reaches
// Limit. Each code does exactly what the general loop does with it.
void RunFast(FastRun& run, LzwTables& t) {
    uint64_t bits = run.Bits;
    int count = run.Count;
    const uint8_t* next = run.Next;
    const uint8_t* const stop = run.Stop;
    int width = run.Width;
    size_t codeMask = run.CodeMask;
    size_t nextFree = run.NextFree;
    size_t old = run.Old;
    uint8_t* at = run.At;
    const uint8_t* const limit = run.Limit;
    while (at < limit) {
        if (count < width) {
            if (stop - next < 8) break;
            TakeWord(bits, count, next);
        }
        const size_t code = bits & codeMask;
        uint32_t length;
        uint8_t first;
        if (code < nextFree) [[likely]] {
            const uint32_t shape = t.Shape[code];
            const uint64_t tail = t.Tail[code];
            length = LengthOf(shape);
            if (length <= kWord) [[likely]] {
                std::memcpy(at, &tail, sizeof tail);
                first = static_cast<uint8_t>(tail);
            } else {
                // The clear and end codes have a length no string has: they stop the run.
                if (length == kNotAString) break;
                WriteString(at, t, shape, tail);
                first = at[0];
            }
        } else if (code == nextFree) {
            // The code about to be defined: the old string and its own first character.
            const uint32_t oldShape = t.Shape[old];
            WriteString(at, t, oldShape, t.Tail[old]);
            first = at[0];
            length = LengthOf(oldShape) + 1;
            at[length - 1] = first;
        } else {
            break;
        }
        bits >>= width;
        count -= width;
        // The new entry: the old string and the first character of this one. With the table
        // full it goes to the spare entry past the end and is dropped.
        DefineEntry(t, nextFree, old, first);
        if (++nextFree > codeMask) {
            if (width < kMaxCodeWidth) {
                ++width;
                codeMask = codeMask << 1 | 1;
            } else {
                nextFree = kTableSize;  // full: no entries until the next clear code
            }
        }
        at += length;
        old = code;
    }
    run = {bits,     count, next, stop, width, static_cast<uint32_t>(codeMask),
           nextFree, old,   at,   limit};
}

class FrameDecoder {
public:
    FrameDecoder(TStream& data, std::span<uint8_t> pixels, const LzwDecodeOptions& options)
        : data_(data),
          tolerant_(options.Tolerant),
          mask_(PixelMask(options.Depth)),
          writer_(MakePixelRowWriter(options.Layout, options.Interlaced, pixels)),
          progress_(options.Progress) {}

    void Run();
    bool Corrupted() const { return corrupted_; }

private:
    template <bool kReport>
    void DecodeCodes();
    template <bool kReport>
    void DecodeCodesLiterally();

    void ResetTable();
    void AddEntry(uint16_t prefix, uint8_t suffix);
    void ZeroUndefinedEntries();
    void ReportPosition();

    TStream& data_;
    const bool tolerant_;
    const uint8_t mask_;
    PixelRowWriter writer_;
    bool corrupted_ = false;
    const DecodeProgressCallback& progress_;
    LzwCodeReader reader_;
    TablesOnLoan tables_;

    uint16_t minCodeSize_ = 0;
    uint16_t clearCode_ = 0;
    uint16_t endCode_ = 0;
    uint16_t firstFree_ = 0;
    uint16_t nextFree_ = 0;
    uint16_t highWater_ = 0;  // above every entry defined so far in this decode
    uint32_t codeLimit_ = 0;
    uint16_t code_ = 0;
    uint16_t oldCode_ = 0;
    uint8_t firstChar_ = 0;
    bool tableFull_ = false;
};

void FrameDecoder::ResetTable() {
    reader_.CodeWidth = minCodeSize_ + 1;
    codeLimit_ = 1u << reader_.CodeWidth;
    reader_.CodeMask = codeLimit_ - 1;
    nextFree_ = firstFree_;
}

// Entries from the first free code up to the high-water mark hold what this decode wrote
// (current or from before a clear code, as in the plain algorithm); the clear and end codes and
// everything above the mark were never written and read as zero there.
void FrameDecoder::ZeroUndefinedEntries() {
    LzwTables& t = *tables_;
    const auto zero = [&t](size_t from, size_t to) {
        std::fill(t.Tail.begin() + from, t.Tail.begin() + to, 0);
        std::fill(t.Shape.begin() + from, t.Shape.begin() + to, 0);
        std::fill(t.Prefix.begin() + from, t.Prefix.begin() + to, 0);
    };
    zero(clearCode_, clearCode_ + 2);  // the clear and end codes
    zero(std::max(highWater_, nextFree_), kTableSize);
}

void FrameDecoder::AddEntry(uint16_t prefix, uint8_t suffix) {
    if (tableFull_) return;
    // A string of length 1 for LastChar; the walk needs no more.
    tables_->Tail[nextFree_] = suffix;
    tables_->Shape[nextFree_] = MakeShape(1, 0);
    tables_->Prefix[nextFree_] = prefix;
    ++nextFree_;
    if (nextFree_ >= codeLimit_) {
        if (reader_.CodeWidth == kMaxCodeWidth) {
            tableFull_ = true;
        } else {
            ++reader_.CodeWidth;
            codeLimit_ <<= 1;
            reader_.CodeMask = codeLimit_ - 1;
        }
    }
}

void FrameDecoder::ReportPosition() {
    const int64_t size = data_.Size();
    if (size <= 0) return;
    const double share = static_cast<double>(data_.Position()) / static_cast<double>(size);
    progress_(DecodeStage::Running, static_cast<uint8_t>(share * 100), std::string());
}

// The hot loop. All state lives in locals, so that the compiler keeps it in registers across
// the byte stores into the pixel rows (which may alias anything); it goes back to the members
// around every call that needs them.
template <bool kReport>
void FrameDecoder::DecodeCodes() {
    LzwTables& t = *tables_;
    uint8_t* const scratch = tables_->Stack.data();
    const uint16_t clear = clearCode_;
    const uint16_t end = endCode_;
    const uint8_t pixelMask = mask_;
    const bool clamped = corrupted_;
    // Set while the old code is not a defined entry (a table code read first or right after a
    // clear code): the entry the next code defines may then be a string of a wrong length, so
    // the literal walk takes over at that code. After any other code the old code is defined.
    bool dirty = clamped;
    // Single pixels are written in place on 8-bit rows; other layouts go through PutPixel.
    const int32_t fastWidth = writer_.BitsPerPixel == 8 ? writer_.Width : 0;

    uint64_t bits = reader_.Bits;
    int count = reader_.BitCount;
    const uint8_t* next = reader_.Next;
    const uint8_t* stop = reader_.End;
    int width = reader_.CodeWidth;
    uint32_t codeMask = reader_.CodeMask;
    uint32_t limit = codeLimit_;
    uint16_t nextFree = nextFree_;
    uint16_t highWater = highWater_;
    uint16_t old = oldCode_;
    uint8_t first = firstChar_;
    bool full = tableFull_;
    int32_t x = writer_.X;
    uint8_t* row = writer_.Row;
    bool done = writer_.Y >= writer_.Height;

    auto storeReader = [&] {
        reader_.Bits = bits;
        reader_.BitCount = count;
        reader_.Next = next;
        reader_.End = stop;
        reader_.CodeWidth = width;
        reader_.CodeMask = codeMask;
    };
    auto storeState = [&] {
        storeReader();
        codeLimit_ = limit;
        nextFree_ = nextFree;
        highWater_ = highWater;
        oldCode_ = old;
        firstChar_ = first;
        tableFull_ = full;
        writer_.X = x;
    };
    auto loadWriter = [&] {
        x = writer_.X;
        row = writer_.Row;
        done = writer_.Y >= writer_.Height;
    };
    auto readCode = [&]() -> uint16_t {
        if (count >= width || TopUp(bits, count, next, stop, width)) {
            const uint16_t code = static_cast<uint16_t>(bits & codeMask);
            bits >>= width;
            count -= width;
            return code;
        }
        // The sub-block is used up: the plain reader takes the next one.
        storeReader();
        const uint16_t code = NextLzwCode(reader_, data_);
        bits = reader_.Bits;
        count = reader_.BitCount;
        next = reader_.Next;
        stop = reader_.End;
        return code;
    };
    auto readCodeAndReport = [&]() -> uint16_t {
        const uint16_t code = readCode();
        if constexpr (kReport) ReportPosition();
        return code;
    };
    auto finishRow = [&] {
        writer_.X = x;
        FinishRow(writer_);
        loadWriter();
    };
    auto putOne = [&](uint8_t value) {
        if (x < fastWidth) {
            row[x] = value;
            if (++x == fastWidth) finishRow();
        } else {
            writer_.X = x;
            PutPixel(writer_, value);
            loadWriter();
        }
    };
    // Writes the string of a defined entry through the writer.
    auto emit = [&](uint16_t code) {
        const uint32_t length = LengthOf(t.Shape[code]);
        // Clean strings are never longer than the table; this only guards the scratch area.
        if (length > kStackSize) ThrowDecoderError(gif_messages::kCorruptData.Text);
        WriteString(scratch, t, t.Shape[code], t.Tail[code]);
        writer_.X = x;
        PutRun(writer_, scratch, static_cast<int>(length));
        loadWriter();
    };
    // Defines the next free entry as the old string followed by c.
    auto addEntry = [&](uint8_t c) {
        if (full) return;
        DefineEntry(t, nextFree, old, c);
        if (++nextFree >= limit) {
            if (width == kMaxCodeWidth) {
                full = true;
            } else {
                ++width;
                limit <<= 1;
                codeMask = limit - 1;
            }
        }
    };

    // Without progress reports, which follow every code, the ordinary codes go through the fast
    // run a batch at a time, each batch then copied into the rows; whatever it stops before
    // comes back here.
    auto runFast = [&] {
        if constexpr (!kReport) {
            while (!dirty && !done && writer_.Width > 0) {
                // A batch ends with the frame, so that no code is read past the one that
                // completes it.
                const int64_t left =
                    static_cast<int64_t>(writer_.Height - writer_.RowsDone) * writer_.Width - x;
                FastRun run{
                    bits,     count,    next, stop,    width,
                    codeMask, nextFree, old,  scratch, scratch + std::min<int64_t>(kBatch, left)};
                RunFast(run, t);
                bits = run.Bits;
                count = run.Count;
                next = run.Next;
                width = run.Width;
                codeMask = run.CodeMask;
                limit = codeMask + 1;
                nextFree = static_cast<uint16_t>(run.NextFree);
                full = nextFree == kTableSize;
                if (run.At != scratch) {
                    old = static_cast<uint16_t>(run.Old);
                    first = FirstChar(t, old);
                }
                writer_.X = x;
                PutRun(writer_, scratch, static_cast<int>(run.At - scratch));
                loadWriter();
                if (run.At < run.Limit) break;
            }
        }
    };

    uint16_t code = readCode();
    if (code != clear && code != end && code != LzwNoMoreData && !done) {
        // Data without a leading clear code starts as if it had one: its first code is a
        // single character and defines no entry, as every common encoder and decoder expects.
        old = code;
        dirty = clamped || old >= nextFree;
        first = static_cast<uint8_t>(code & pixelMask);
        putOne(first);
        runFast();
        code = readCodeAndReport();
    }
    while (code != end && code != LzwNoMoreData && !done) {
        if (code == clear) {
            width = minCodeSize_ + 1;
            limit = 1u << width;
            codeMask = limit - 1;
            highWater = std::max(highWater, nextFree);
            nextFree = firstFree_;
            code = readCode();
            // Some encoders emit clear codes in a row: each one only resets the table again.
            if (code == clear) continue;
            old = code;
            // An end code right after a clear code ends the data; it is not a pixel.
            if (code == LzwNoMoreData || code == end) break;
            dirty = clamped || old >= nextFree;
            first = static_cast<uint8_t>(code & pixelMask);
            putOne(first);
            full = false;
        } else {
            if (code > nextFree || dirty) {
                code_ = code;
                storeState();
                ZeroUndefinedEntries();
                DecodeCodesLiterally<kReport>();
                return;
            }
            if (code < nextFree) {
                emit(code);
                first = scratch[0];
                addEntry(first);
            } else {
                // The code about to be defined: the previous string and its first character.
                addEntry(first);
                emit(code);
            }
            old = code;
        }
        runFast();
        code = readCodeAndReport();
    }
    code_ = code;
    storeState();
}

// The algorithm step by step: every string is unwound over the prefix links onto the stack, with
// the check for a loop among the entries.
template <bool kReport>
void FrameDecoder::DecodeCodesLiterally() {
    const LzwTables& t = *tables_;
    uint8_t* stack = tables_->Stack.data();
    while (code_ != endCode_ && code_ != LzwNoMoreData && writer_.Y < writer_.Height) {
        if (code_ == clearCode_) {
            ResetTable();
            code_ = NextLzwCode(reader_, data_);
            if (code_ == clearCode_) continue;
            oldCode_ = code_;
            if (code_ == LzwNoMoreData || code_ == endCode_) break;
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
                stack[count++] = LastChar(t, current);
                current = t.Prefix[current];
            }
            if (corrupted_) return;
            firstChar_ = static_cast<uint8_t>(current & mask_);
            stack[count++] = firstChar_;
            while (count > 0) PutPixel(writer_, stack[--count]);
            AddEntry(oldCode_, firstChar_);
            oldCode_ = incoming;
        }
        code_ = NextLzwCode(reader_, data_);
        if constexpr (kReport) ReportPosition();
    }
}

void FrameDecoder::Run() {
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
    LzwTables& t = *tables_;
    if (t.RootsClearCode != clearCode_ || t.RootsMask != mask_) {
        for (uint16_t root = 0; root < clearCode_; ++root) {
            t.Tail[root] = static_cast<uint8_t>(root & mask_);
            t.Shape[root] = MakeShape(1, 0);
        }
        t.RootsClearCode = clearCode_;
        t.RootsMask = mask_;
    }
    // Never a string: the fast run stops at these codes by their length.
    for (const uint16_t code : {clearCode_, endCode_}) {
        t.Tail[code] = 0;
        t.Shape[code] = MakeShape(kNotAString, 0);
        t.Prefix[code] = 0;
    }
    ResetTable();
    highWater_ = firstFree_;

    if (progress_) {
        DecodeCodes<true>();
    } else {
        DecodeCodes<false>();
    }
    if (code_ == LzwNoMoreData) ThrowDecoderError(gif_messages::kStreamReadError.Text);
}

}  // namespace

uint16_t NextLzwCode(LzwCodeReader& reader, TStream& data) {
    const int width = reader.CodeWidth;
    while (!TopUp(reader.Bits, reader.BitCount, reader.Next, reader.End, width)) {
        // Sub-blocks are read only when the bits in hand hold no whole code.
        if (reader.Next == reader.End && !ReadSubBlock(reader, data)) return LzwNoMoreData;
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
    if (static_cast<uint64_t>(writer.Stride) * static_cast<uint64_t>(writer.Height) > pixels.size())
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

LzwDecodeResult DecodeLzwImage(TStream& data, std::span<uint8_t> pixels,
                               const LzwDecodeOptions& options) {
    const DecodeProgressCallback& progress = options.Progress;
    FrameDecoder decoder(data, pixels, options);
    if (progress) progress(DecodeStage::Starting, 0, std::string());
    try {
        decoder.Run();
    } catch (const std::exception& error) {
        if (progress) progress(DecodeStage::Ending, 0, error.what());
        throw;
    }
    if (progress) progress(DecodeStage::Ending, 100, std::string());
    return {.Corrupted = decoder.Corrupted()};
}
