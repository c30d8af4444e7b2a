#pragma once
// Seekable byte streams: a position and a size, a read of at most n bytes and a read of exactly
// n bytes that fails with EReadError "Stream read error" when fewer are there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/object.h"

class TStream : public TObject {
public:
    ANIMPAD_CLASS_NAME(TStream)

    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;

    // Reads up to count bytes into buffer; returns how many were read. Bytes of the buffer beyond
    // that count are left untouched.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;

    // Reads exactly count bytes or fails with EReadError "Stream read error".
    void ReadBuffer(void* buffer, size_t count);
    // Writes exactly count bytes or fails with EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, size_t count);

    // All of the stream's bytes when it holds them in memory, else empty: readers that parse in
    // place skip a copy. Valid until the stream is written or resized.
    virtual std::span<const uint8_t> HeldBytes() const { return {}; }

    bool AtEnd() const { return Position() >= Size(); }
    // Reads one byte, or returns false at the end of the data.
    bool ReadByte(uint8_t& value) { return Read(&value, 1) == 1; }
};

// A growable stream held in memory.
class TMemoryStream final : public TStream {
public:
    ANIMPAD_CLASS_NAME(TMemoryStream)

    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;

    // Resizes the data (new bytes are zero); a negative or unallocatable size fails with
    // EOutOfMemory "Out of memory while expanding memory stream". The position is kept but never
    // left beyond the new size.
    void SetSize(int64_t size);
    void Clear() {
        bytes_.clear();
        position_ = 0;
    }

    uint8_t* Memory() { return bytes_.data(); }
    const uint8_t* Memory() const { return bytes_.data(); }
    std::span<const uint8_t> Bytes() const { return bytes_; }
    std::span<const uint8_t> HeldBytes() const override { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// A read-only stream over bytes owned by somebody else (embedded data, test fixtures).
class TReadOnlyMemoryStream final : public TStream {
public:
    ANIMPAD_CLASS_NAME(TReadOnlyMemoryStream)

    explicit TReadOnlyMemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::span<const uint8_t> Bytes() const { return bytes_; }
    std::span<const uint8_t> HeldBytes() const override { return bytes_; }

    int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position < 0 ? 0 : position; }
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;

private:
    std::span<const uint8_t> bytes_;
    int64_t position_ = 0;
};
