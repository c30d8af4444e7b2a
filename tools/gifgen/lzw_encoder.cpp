#include "gifgen/lzw_encoder.h"

#include <cstddef>
#include <stdexcept>

namespace gifgen {
namespace {

constexpr int kMaxCodeWidth = 12;
constexpr int kTableCapacity = 1 << kMaxCodeWidth;
constexpr size_t kMaxSubBlockLength = 255;

// Packs codes least significant bit first and cuts the bytes into length-prefixed sub-blocks,
// written straight into the output: each block's length byte is kept free until it is known.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Put(int code, int width) {
        bits_ |= static_cast<uint32_t>(code) << bitCount_;
        bitCount_ += width;
        while (bitCount_ >= 8) {
            PutByte(static_cast<uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
    }

    // Flushes the last partial byte and closes the pending sub-block, then writes the
    // terminator.
    void Finish() {
        if (bitCount_ > 0) PutByte(static_cast<uint8_t>(bits_ & 0xFF));
        bits_ = 0;
        bitCount_ = 0;
        CloseBlock();
        out_.push_back(0);
    }

private:
    void PutByte(uint8_t byte) {
        if (blockLength_ == 0) {
            lengthAt_ = out_.size();
            out_.push_back(0);
        }
        out_.push_back(byte);
        if (++blockLength_ == kMaxSubBlockLength) CloseBlock();
    }

    void CloseBlock() {
        if (blockLength_ == 0) return;
        out_[lengthAt_] = static_cast<uint8_t>(blockLength_);
        blockLength_ = 0;
    }

    std::vector<uint8_t>& out_;
    size_t lengthAt_ = 0;     // where the open sub-block's length byte is
    size_t blockLength_ = 0;  // bytes in the open sub-block; 0 when none is open
    uint32_t bits_ = 0;
    int bitCount_ = 0;
};

class LzwCoder {
public:
    LzwCoder(int minCodeSize, CodeWriter& writer)
        : minCodeSize_(minCodeSize),
          alphabetSize_(1 << minCodeSize),
          clearCode_(alphabetSize_),
          endCode_(clearCode_ + 1),
          writer_(writer),
          // (string code, next index) -> code of the longer string; 0 marks a free slot, since no
          // table code is below clearCode_ + 2.
          table_(static_cast<size_t>(kTableCapacity) << minCodeSize, 0),
          width_(minCodeSize + 1) {}

    void Encode(std::span<const uint8_t> indices) {
        StartOver();
        if (indices.empty()) {
            writer_.Put(endCode_, width_);
            return;
        }
        int current = Root(indices[0]);
        for (size_t i = 1; i < indices.size(); ++i) {
            const int index = Root(indices[i]);
            const size_t slot = Slot(current, index);
            if (table_[slot] != 0) {
                current = table_[slot];
                continue;
            }
            PutDataCode(current);
            if (nextCode_ == kTableCapacity) {
                StartOver();
            } else {
                table_[slot] = static_cast<uint16_t>(nextCode_++);
                usedSlots_.push_back(slot);
            }
            current = index;
        }
        PutDataCode(current);
        writer_.Put(endCode_, width_);
    }

private:
    int Root(uint8_t index) const {
        if (index >= alphabetSize_) throw std::invalid_argument("colour index above the code size");
        return index;
    }

    size_t Slot(int code, int index) const {
        return (static_cast<size_t>(code) << minCodeSize_) | static_cast<size_t>(index);
    }

    // Writes a clear code (at the width the decoder reads it in) and empties the table.
    void StartOver() {
        writer_.Put(clearCode_, width_);
        for (const size_t slot : usedSlots_) table_[slot] = 0;
        usedSlots_.clear();
        width_ = minCodeSize_ + 1;
        nextCode_ = clearCode_ + 2;
    }

    // A decoder defines each table entry one code later than we do, and widens its codes as soon
    // as that entry no longer fits; it therefore reads the code after this one one bit wider
    // exactly when the entry we are about to define no longer fits in the current width. The end
    // code follows the same rule, so the decoder finds it where it looks for it.
    void PutDataCode(int code) {
        writer_.Put(code, width_);
        if (nextCode_ >= (1 << width_) && width_ < kMaxCodeWidth) ++width_;
    }

    const int minCodeSize_;
    const int alphabetSize_;
    const int clearCode_;
    const int endCode_;
    CodeWriter& writer_;
    std::vector<uint16_t> table_;
    std::vector<size_t> usedSlots_;  // emptying only these is far cheaper than the whole table
    int width_;
    int nextCode_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeLzwImageData(std::span<const uint8_t> indices, int minCodeSize) {
    if (minCodeSize < 2 || minCodeSize > 8)
        throw std::invalid_argument("LZW minimum code size must be 2 to 8");
    std::vector<uint8_t> out{static_cast<uint8_t>(minCodeSize)};
    CodeWriter writer(out);
    LzwCoder(minCodeSize, writer).Encode(indices);
    writer.Finish();
    return out;
}

}  // namespace gifgen
