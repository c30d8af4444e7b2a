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

// How this decoder works, and how it is fast while giving exactly the results of the
// step-by-step algorithm (the tests' reference decoder):
//
// - One loop (DecodeCodes) reads the codes and takes each one in turn: a clear code resets the
//   table and the code after it is a single character; an end code, or data that runs out,
//   ends the loop; any other code writes its string and defines the next table entry.
// - The strings go one after another into a batch buffer, with no thought of rows; the batch is
//   copied into the rows when it is full and at the end. A batch ends with the frame, so that
//   no code is read past the one after the code that completes the frame.
// - A string is written one of two ways, and the loop is compiled once for each:
//   * by words (the common case): every table entry knows the length of its string and keeps
//     its last characters, those from the last multiple of 8 on, as one 64-bit word, with a
//     link to the entry that holds the characters before them. A string is thus written as
//     8-byte words, back to front: a short string (most of them) by a single store.
//   * by links: unwound over the prefix links character by character, as the algorithm says,
//     with its check for a loop among the entries.
//   The lengths are exact while the table is a clean tree: every entry defined since the last
//   clear code with a prefix below its own index. Well-formed data always keeps it so. A code
//   that refers to an entry not yet defined (a code above the next free one, or a table code
//   right after a clear code) can make entries point at stale or later ones, even in loops;
//   from the first such code on, the loop goes on with strings written by links.
// - Without progress reports, the ordinary codes between two others (the bulk of every image)
//   go through WriteOrdinaryCodes: the same steps on a copy of the state that fits in registers.
// - Damaged data is handled in two places: WriteByLinks (a loop among the entries, a code size
//   out of range) and the loop's clear-code branch (what may follow a clear code).
// - Nothing is allocated or cleared per frame: the tables are kept per thread.

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxCodeWidth = 12;
// Characters per word of a string's tail.
constexpr uint32_t kWord = 8;
// The length of the clear and end codes' entries, longer than any string: writing by words
// stops at these codes by their length.
constexpr uint32_t kNotAString = 0xFFFF;
// Pixels written before the batch is copied into the rows.
constexpr int kBatch = 8192;
// The walk over links gives up on a string longer than this (the entries must form a loop).
constexpr int kMaxWalk = kTableSize;

// A tail word holds its first character in its lowest byte.
static_assert(std::endian::native == std::endian::little);

// The string table, the batch and the sub-block being read.
//
// An entry's string is kept twice. For writing by words: its tail, the last characters from
// index 8 x ((length - 1) / 8) on, in the low bytes of a word (the bytes past the string hold
// anything), and its shape: the length in the low half, and in the high half the tail prefix,
// the entry whose string is the characters before the tail (a length that is a multiple of 8,
// so its own tail is a whole word; meaningless for strings of up to 8 characters). A string one
// character longer that ends in the same word has the same tail prefix, so its shape is the old
// one plus 1. For writing by links: the code of the string without its last character; that
// character is the tail's byte at the length's place (see LastChar). One array per field, so
// that the loop reaches every field of an entry from its code alone.
//
// Nothing is zero-filled up front: small frames would spend most of their time clearing 64 KB.
// Writing by words reads only roots (set up per decode) and entries defined since the last
// clear code; writing by links may read any entry, so the entries no code has defined yet are
// zeroed when it takes over (see ZeroUndefinedEntries). One entry past the table takes the
// definitions of a full table, which are then dropped, so that defining need not ask.
struct LzwTables {
    std::array<uint64_t, kTableSize + 1> Tail;
    std::array<uint32_t, kTableSize + 1> Shape;
    std::array<uint16_t, kTableSize + 1> Prefix;
    // A batch, then room for one more string of up to the table's size and the bytes written
    // past its end.
    std::array<uint8_t, kBatch + kTableSize + 1 + kWord> Batch;
    // A string unwound over the links, last character first.
    std::array<uint8_t, kMaxWalk + 2> Walk;
    std::array<uint8_t, kLzwSubBlockSize> Block;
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

// The last character of an entry's string: the tail's byte at the length's place. A zeroed
// entry gives 0.
inline uint8_t LastChar(const LzwTables& t, size_t code) {
    const uint32_t at = (LengthOf(t.Shape[code]) - 1) % kWord;
    return static_cast<uint8_t>(t.Tail[code] >> (8 * at));
}

// The first character of a defined entry's string: the lowest byte of its first word.
inline uint8_t FirstChar(const LzwTables& t, size_t code) {
    while (LengthOf(t.Shape[code]) > kWord) code = TailPrefixOf(t.Shape[code]);
    return static_cast<uint8_t>(t.Tail[code]);
}

// Writes a string of the given shape and tail, word by word from the back. Writes up to 7 bytes
// past the string's end.
[[gnu::always_inline]] inline void WriteWords(uint8_t* out, const LzwTables& t, uint32_t shape,
                                              uint64_t tail) {
    uint8_t* p = out + ((LengthOf(shape) - 1) & ~(kWord - 1));
    std::memcpy(p, &tail, sizeof tail);
    size_t tailPrefix = TailPrefixOf(shape);
    while (p != out) {
        p -= kWord;
        std::memcpy(p, &t.Tail[tailPrefix], sizeof(uint64_t));
        tailPrefix = TailPrefixOf(t.Shape[tailPrefix]);
    }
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

    LzwTables& operator*() const { return *tables_; }

private:
    std::unique_ptr<LzwTables> tables_;
    static thread_local std::unique_ptr<LzwTables> spare_;
};

thread_local std::unique_ptr<LzwTables> TablesOnLoan::spare_;

[[noreturn]] void ThrowDecoderError(const char* text) { throw EInvalidGraphicOperation(text); }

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

// What one decode works with and never changes: the streams it reads and writes and the
// constants of its code size.
struct DecodeSetup {
    TStream& Data;
    LzwTables& Tables;
    PixelRowWriter& Writer;
    const DecodeProgressCallback& Progress;
    bool Tolerant;
    uint8_t PixelMask;  // a root's pixel is its low bits
    uint8_t MinCodeSize;
    uint16_t Clear;  // the clear code; the end code follows it
    uint16_t End;
    uint16_t FirstFree;  // the first entry a code defines
};

// The whole state of a decode. Codes are held in full words, which the loop indexes with.
struct State {
    LzwCodeReader Reader;
    size_t NextFree = 0;     // the entry the next code defines; kTableSize when full
    size_t HighWater = 0;    // above every entry defined so far in this decode
    size_t Old = 0;          // the code before this one
    uint8_t First = 0;       // the first character of the last string written
    bool Corrupted = false;  // damage was accepted; decoding stops at the next string
    bool Complete = false;   // the frame holds all its pixels
    uint8_t* At = nullptr;   // where the next string goes in the batch
    uint8_t* BatchEnd = nullptr;
};

// Starts the table afresh: at a clear code, and before the first code.
[[gnu::always_inline]] inline void StartTable(State& s, const DecodeSetup& f) {
    s.Reader.CodeWidth = f.MinCodeSize + 1;
    s.Reader.CodeMask = (1u << s.Reader.CodeWidth) - 1;
    s.HighWater = std::max(s.HighWater, s.NextFree);
    s.NextFree = f.FirstFree;
}

// Defines the next free entry as the old string followed by c, and widens the codes when the
// entry just defined needs more bits. With the table full it goes to the spare entry past the
// end and is dropped.
[[gnu::always_inline]] inline void DefineEntry(State& s, LzwTables& t, uint8_t c) {
    const size_t entry = s.NextFree;
    const uint32_t oldShape = t.Shape[s.Old];
    const uint32_t used = LengthOf(oldShape) % kWord;
    t.Tail[entry] = t.Tail[s.Old];
    std::memcpy(reinterpret_cast<uint8_t*>(&t.Tail[entry]) + used, &c, 1);
    t.Shape[entry] = used != 0 ? oldShape + 1 : MakeShape(LengthOf(oldShape) + 1, s.Old);
    t.Prefix[entry] = static_cast<uint16_t>(s.Old);
    // The entry just defined was the last one the width can name.
    if (++s.NextFree > s.Reader.CodeMask) {
        if (s.Reader.CodeWidth < kMaxCodeWidth) {
            ++s.Reader.CodeWidth;
            s.Reader.CodeMask = s.Reader.CodeMask << 1 | 1;
        } else {
            s.NextFree = kTableSize;  // full: no entries until the next clear code
        }
    }
}

// The first code of the data and the code after a clear code stand for a single character,
// their low bits, whatever they are, and define no entry.
[[gnu::always_inline]] inline void WriteSingle(State& s, const DecodeSetup& f, uint16_t code) {
    s.First = static_cast<uint8_t>(code & f.PixelMask);
    *s.At++ = s.First;
    s.Old = code;
}

enum class Strings { ByWords, ByLinks };

// Writes the string of a table code or root at s.At, by words, and gives its length and first
// character. False for a code that is no string to write this way: the clear and end codes,
// LzwNoMoreData and a code above the next free one.
[[gnu::always_inline]] inline bool WriteByWords(const LzwTables& t, const State& s, size_t code,
                                                uint32_t& length, uint8_t& first) {
    if (code < s.NextFree) {
        const uint32_t shape = t.Shape[code];
        const uint64_t tail = t.Tail[code];
        length = LengthOf(shape);
        if (length <= kWord) [[likely]] {
            std::memcpy(s.At, &tail, sizeof tail);
            first = static_cast<uint8_t>(tail);
            return true;
        }
        if (length == kNotAString) return false;
        WriteWords(s.At, t, shape, tail);
        first = s.At[0];
        return true;
    }
    if (code == s.NextFree) {
        // The code about to be defined: the old string and its own first character.
        const uint32_t oldShape = t.Shape[s.Old];
        WriteWords(s.At, t, oldShape, t.Tail[s.Old]);
        length = LengthOf(oldShape) + 1;
        first = s.At[0];
        s.At[length - 1] = first;
        return true;
    }
    return false;
}

// Writes the string of a table code or root at s.At, unwound over the links as the algorithm
// says, and gives its length and first character. False as for WriteByWords, and also when
// the data is damaged (then s.Corrupted is set; decoding stops and nothing of this code is
// written).
[[gnu::always_inline]] inline bool WriteByLinks(LzwTables& t, State& s, const DecodeSetup& f,
                                                uint16_t code, uint32_t& length, uint8_t& first) {
    if (code == f.Clear || code == f.End || code == LzwNoMoreData) return false;
    uint8_t* const stack = t.Walk.data();
    int count = 0;
    // A code not yet defined (the one about to be, or any above it) stands for the old string
    // and its first character.
    uint16_t current = code;
    if (code >= s.NextFree) {
        current = s.Old;
        stack[count++] = s.First;
    }
    while (current >= f.Clear) {
        if (count > kMaxWalk) {
            // Longer than the table: the entries form a loop.
            if (!f.Tolerant) ThrowDecoderError(gif_messages::kCorruptData.Text);
            s.Corrupted = true;
            break;
        }
        stack[count++] = LastChar(t, current);
        current = t.Prefix[current];
    }
    // A code size out of range was accepted as damage too: it ends decoding here.
    if (s.Corrupted) return false;
    first = static_cast<uint8_t>(current & f.PixelMask);
    stack[count++] = first;
    for (int i = 0; i < count; ++i) s.At[i] = stack[count - 1 - i];
    length = static_cast<uint32_t>(count);
    return true;
}

// Copies the batch into the rows; returns how many pixels the frame still takes.
int64_t FlushBatch(PixelRowWriter& writer, const uint8_t* batch, const uint8_t* at) {
    PutPixels(writer, batch, at - batch);
    return PixelsLeft(writer);
}

// Starts the next batch, which ends with the frame. The frame is complete when no pixel is left.
[[gnu::always_inline]] inline void StartBatch(State& s, uint8_t* batch, int64_t left) {
    s.At = batch;
    s.BatchEnd = batch + std::min<int64_t>(kBatch, left);
    s.Complete = left == 0;
}

void ReportPosition(TStream& data, const DecodeProgressCallback& progress) {
    const int64_t size = data.Size();
    if (size <= 0) return;
    const double share = static_cast<double>(data.Position()) / static_cast<double>(size);
    progress(DecodeStage::Running, static_cast<uint8_t>(share * 100), std::string());
}

// Writes the string of a table code or root at s.At, one way or the other.
template <Strings kStrings>
[[gnu::always_inline]] inline bool WriteString(LzwTables& t, State& s, const DecodeSetup& f,
                                               uint16_t code, uint32_t& length, uint8_t& first) {
    if constexpr (kStrings == Strings::ByWords) {
        return WriteByWords(t, s, code, length, first);
    } else {
        return WriteByLinks(t, s, f, code, length, first);
    }
}

// The ordinary codes that follow, the bulk of every image, written by words with nothing else
// to look after: each one a defined entry or the entry about to be defined, with its bits in the
// current sub-block and room in the batch. Stops before any other code, leaving it unread. The
// same steps as the loop's, on a copy of the state in registers: the loop itself makes calls
// (reading sub-blocks, copying batches, reports) that would keep its state in memory.
[[gnu::noinline]] void WriteOrdinaryCodes(State& state, LzwTables& t) {
    // Only what the steps use, so that it all fits in registers.
    State s;
    s.Reader = state.Reader;
    s.NextFree = state.NextFree;
    s.Old = state.Old;
    s.At = state.At;
    s.BatchEnd = state.BatchEnd;
    while (s.At < s.BatchEnd && TopUpLzwBits(s.Reader)) {
        const uint32_t code = PeekLzwCode(s.Reader);
        uint32_t length;
        uint8_t first;
        if (!WriteByWords(t, s, code, length, first)) break;
        s.At += length;
        TakeLzwCode(s.Reader);
        DefineEntry(s, t, first);
        s.Old = code;
    }
    if (s.At == state.At) return;
    state.Reader.Bits = s.Reader.Bits;
    state.Reader.BitCount = s.Reader.BitCount;
    state.Reader.Next = s.Reader.Next;
    state.Reader.CodeWidth = s.Reader.CodeWidth;
    state.Reader.CodeMask = s.Reader.CodeMask;
    state.NextFree = s.NextFree;
    state.Old = s.Old;
    state.At = s.At;
    state.First = FirstChar(t, s.Old);
}

// After every code but a clear code: copies a full batch into the rows, reads the next code
// and reports the position. False when the frame was complete.
template <bool kReport>
[[gnu::always_inline]] inline bool Advance(const DecodeSetup& f, State& s, uint16_t& code) {
    bool complete = false;
    if (s.At >= s.BatchEnd) {
        uint8_t* const batch = f.Tables.Batch.data();
        StartBatch(s, batch, FlushBatch(f.Writer, batch, s.At));
        complete = s.Complete;
    }
    code = NextLzwCode(s.Reader, f.Data);
    if constexpr (kReport) ReportPosition(f.Data, f.Progress);
    return !complete;
}

// The loop over the codes, from `code` on. Returns the code it stopped at: the end code,
// LzwNoMoreData, the code read after the frame was complete, a code that stops decoding on
// damage (by links), or the code from which strings must be written by links (by words).
template <Strings kStrings, bool kReport>
[[gnu::always_inline]] inline uint16_t DecodeCodes(const DecodeSetup& f, State& s, uint16_t code) {
    LzwTables& t = f.Tables;
    for (;;) {
        uint32_t length = 0;
        uint8_t first = 0;
        if (WriteString<kStrings>(t, s, f, code, length, first)) [[likely]] {
            DefineEntry(s, t, first);
            s.Old = code;
            s.First = first;
            s.At += length;
            // Without reports, which follow every code, the ordinary codes that follow go
            // through the run that keeps its state in registers.
            if constexpr (kStrings == Strings::ByWords && !kReport) WriteOrdinaryCodes(s, t);
        } else if (code == f.Clear) {
            StartTable(s, f);
            // The code after a clear code is not reported. Some encoders emit clear codes in a
            // row: each one only resets the table again. An end code right after a clear code
            // ends the data; it is not a pixel.
            code = NextLzwCode(s.Reader, f.Data);
            if (code == f.Clear) continue;
            if (code == f.End || code == LzwNoMoreData) return code;
            WriteSingle(s, f, code);
            // A table code here leaves the old code undefined: the next string is written by
            // links.
            if (kStrings == Strings::ByWords && s.Old >= s.NextFree) {
                Advance<kReport>(f, s, code);
                return code;
            }
        } else {
            return code;
        }
        if (!Advance<kReport>(f, s, code)) return code;
    }
}

// Sets up the roots and the clear and end codes' entries for writing by words.
void PrepareTables(LzwTables& t, const DecodeSetup& f) {
    if (t.RootsClearCode != f.Clear || t.RootsMask != f.PixelMask) {
        for (uint16_t root = 0; root < f.Clear; ++root) {
            t.Tail[root] = static_cast<uint8_t>(root & f.PixelMask);
            t.Shape[root] = MakeShape(1, 0);
        }
        t.RootsClearCode = f.Clear;
        t.RootsMask = f.PixelMask;
    }
    for (const uint16_t code : {f.Clear, f.End}) {
        t.Tail[code] = 0;
        t.Shape[code] = MakeShape(kNotAString, 0);
        t.Prefix[code] = 0;
    }
}

// Before writing by links: entries from the first free code up to the high-water mark hold
// what this decode wrote (current or from before a clear code, as in the plain algorithm); the
// clear and end codes and everything above the mark were never written and read as zero.
void ZeroUndefinedEntries(LzwTables& t, size_t clear, size_t highWater) {
    const auto zero = [&t](size_t from, size_t to) {
        std::fill(t.Tail.begin() + from, t.Tail.begin() + to, 0);
        std::fill(t.Shape.begin() + from, t.Shape.begin() + to, 0);
        std::fill(t.Prefix.begin() + from, t.Prefix.begin() + to, 0);
    };
    zero(clear, clear + 2);
    zero(highWater, kTableSize);
}

[[gnu::always_inline]] inline bool EndsDecoding(const DecodeSetup& f, const State& s,
                                                uint16_t code) {
    return code == f.End || code == LzwNoMoreData || s.Complete;
}

// Decodes the codes after the code size byte: by words while the table is a clean tree, then by
// links to the end.
template <bool kReport>
bool DecodeFrame(TStream& data, LzwTables& t, PixelRowWriter& writer,
                 const LzwDecodeOptions& options, uint8_t codeSize, bool corrupted) {
    const uint16_t clear = static_cast<uint16_t>(1u << codeSize);
    const DecodeSetup f{.Data = data,
                        .Tables = t,
                        .Writer = writer,
                        .Progress = options.Progress,
                        .Tolerant = options.Tolerant,
                        .PixelMask = PixelMask(options.Depth),
                        .MinCodeSize = codeSize,
                        .Clear = clear,
                        .End = static_cast<uint16_t>(clear + 1),
                        .FirstFree = static_cast<uint16_t>(clear + 2)};
    PrepareTables(t, f);
    State s;
    s.Reader.Block = t.Block.data();
    s.Corrupted = corrupted;
    s.NextFree = s.HighWater = f.FirstFree;
    StartBatch(s, t.Batch.data(), PixelsLeft(writer));
    try {
        uint16_t code = f.Clear;
        if (s.Complete) {
            // Nothing to write: one code is read all the same.
            code = NextLzwCode(s.Reader, data);
        } else {
            // The data starts as if after a clear code, whether or not it begins with one: its
            // first code is a single character and defines no entry, as every common encoder
            // and decoder expects.
            if (!s.Corrupted) code = DecodeCodes<Strings::ByWords, kReport>(f, s, code);
            if (!EndsDecoding(f, s, code)) {
                ZeroUndefinedEntries(t, f.Clear, std::max(s.HighWater, s.NextFree));
                code = DecodeCodes<Strings::ByLinks, kReport>(f, s, code);
            }
        }
        FlushBatch(writer, t.Batch.data(), s.At);
        s.At = t.Batch.data();
        if (code == LzwNoMoreData) ThrowDecoderError(gif_messages::kStreamReadError.Text);
    } catch (...) {
        // The pixels keep what was written before the failure.
        PutPixels(writer, t.Batch.data(), s.At - t.Batch.data());
        throw;
    }
    return s.Corrupted;
}

// Reads the code size byte and decodes the codes after it; true when damage was accepted.
bool Decode(TStream& data, PixelRowWriter& writer, const LzwDecodeOptions& options) {
    uint8_t codeSize = 0;
    data.ReadBuffer(&codeSize, 1);
    bool corrupted = false;
    if (codeSize < 2 || codeSize > 9) {
        if (!options.Tolerant) ThrowDecoderError(gif_messages::kCodeSizeRange.Text);
        corrupted = true;
        codeSize = std::clamp<uint8_t>(codeSize, 2, 9);
    }
    TablesOnLoan tables;
    return options.Progress
               ? DecodeFrame<true>(data, *tables, writer, options, codeSize, corrupted)
               : DecodeFrame<false>(data, *tables, writer, options, codeSize, corrupted);
}

}  // namespace

std::optional<std::span<const uint8_t>> ReadLzwSubBlock(TStream& data, uint8_t* block) {
    const std::span<const uint8_t> held = data.HeldBytes();
    if (held.empty()) {
        uint8_t length = 0;
        if (!data.ReadByte(length)) return std::nullopt;
        data.ReadBuffer(block, length);
        return std::span<const uint8_t>(block, length);
    }
    const int64_t at = data.Position();
    const int64_t size = static_cast<int64_t>(held.size());
    if (at >= size) return std::nullopt;
    const int64_t length = held[static_cast<size_t>(at)];
    // The position moves as the copying reads move it, past a sub-block cut short too.
    data.SetPosition(std::min(at + 1 + length, size));
    if (length > size - at - 1) throw EReadError(messages::kStreamReadError);
    return held.subspan(static_cast<size_t>(at) + 1, static_cast<size_t>(length));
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

void PutPixels(PixelRowWriter& writer, const uint8_t* values, int64_t count) {
    if (writer.BitsPerPixel != 8 || writer.Width <= 0) {
        for (int64_t i = 0; i < count; ++i) PutPixel(writer, values[i]);
        return;
    }
    while (count > 0 && writer.Y < writer.Height) {
        const int32_t piece =
            static_cast<int32_t>(std::min<int64_t>(count, writer.Width - writer.X));
        std::memcpy(writer.Row + writer.X, values, static_cast<size_t>(piece));
        values += piece;
        count -= piece;
        writer.X += piece;
        if (writer.X == writer.Width) FinishRow(writer);
    }
}

void ClearRowPadding(const PixelRowWriter& writer) {
    // A row's padding is at most 3 bytes at its end: one store of its last 4 bytes clears it,
    // and the pixels among them are written afterwards.
    if (writer.Stride < 4) return;
    uint8_t* last = writer.Area + writer.Stride - 4;
    for (int32_t row = 0; row < writer.Height; ++row, last += writer.Stride)
        std::memset(last, 0, 4);
}

void ClearPixelsLeft(PixelRowWriter& writer) {
    static constexpr std::array<uint8_t, 256> kZeros{};
    for (int64_t left = PixelsLeft(writer); left > 0; left = PixelsLeft(writer))
        PutPixels(writer, kZeros.data(), std::min<int64_t>(left, kZeros.size()));
}

int64_t PixelsLeft(const PixelRowWriter& writer) {
    // A frame of width 0 still takes one value per row.
    const int64_t perRow = std::max(writer.Width, 1);
    return static_cast<int64_t>(writer.Height - writer.RowsDone) * perRow - writer.X;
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
    PixelRowWriter writer = MakePixelRowWriter(options.Layout, options.Interlaced, pixels);
    ClearRowPadding(writer);
    if (progress) progress(DecodeStage::Starting, 0, std::string());
    bool corrupted = false;
    try {
        corrupted = Decode(data, writer, options);
    } catch (const std::exception& error) {
        ClearPixelsLeft(writer);
        if (progress) progress(DecodeStage::Ending, 0, error.what());
        throw;
    }
    ClearPixelsLeft(writer);
    if (progress) progress(DecodeStage::Ending, 100, std::string());
    return {.Corrupted = corrupted};
}
