#include "platform/base/stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/base/exceptions.h"

namespace {

size_t ReadFromSpan(std::span<const uint8_t> bytes, int64_t& position, void* buffer, size_t count) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (position >= size || count == 0) return 0;
    const size_t available = static_cast<size_t>(size - position);
    const size_t taken = std::min(count, available);
    std::memcpy(buffer, bytes.data() + position, taken);
    position += static_cast<int64_t>(taken);
    return taken;
}

}  // namespace

void TStream::ReadBuffer(void* buffer, size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError(messages::kStreamReadError);
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(messages::kStreamWriteError);
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    return ReadFromSpan(bytes_, position_, buffer, count);
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return 0;
    const int64_t end = position_ + static_cast<int64_t>(count);
    if (end > Size()) SetSize(end);
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ = end;
    return count;
}

void TMemoryStream::SetSize(int64_t size) {
    // No process can hold more than its 47-bit user address space; asking for more would only
    // make a memory checker abort instead of failing the allocation.
    constexpr uint64_t kAddressSpaceBytes = uint64_t{1} << 47;
    const uint64_t limit = std::min<uint64_t>(bytes_.max_size(), kAddressSpaceBytes);
    if (size < 0 || static_cast<uint64_t>(size) > limit)
        throw EOutOfMemory(messages::kMemoryStreamError);
    try {
        bytes_.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(messages::kMemoryStreamError);
    } catch (const std::length_error&) {
        throw EOutOfMemory(messages::kMemoryStreamError);
    }
    position_ = std::min(position_, size);
}

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
    return ReadFromSpan(bytes_, position_, buffer, count);
}

size_t TReadOnlyMemoryStream::Write(const void*, size_t) { return 0; }
