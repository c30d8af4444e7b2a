#include "support/lzw_codes.h"

#include <algorithm>
#include <map>

#include "support/gif_format.h"

void LzwCodePacker::Put(int code, int width) {
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
        bytes_.push_back(static_cast<uint8_t>(bits_));
        bits_ >>= 8;
        count_ -= 8;
    }
}

Bytes LzwCodePacker::Finish() {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
    return std::move(bytes_);
}

Bytes PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths) {
    LzwCodePacker packer;
    for (const auto& [code, width] : codesAndWidths) packer.Put(code, width);
    return packer.Finish();
}

Bytes LzwEncodePayload(const Bytes& indices, uint8_t minCodeSize) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    LzwCodePacker packer;
    int width = minCodeSize + 1, next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    packer.Put(clear, width);
    int prefix = -1;
    for (uint8_t value : indices) {
        if (prefix < 0) {
            prefix = value;
            continue;
        }
        const auto found = table.find({prefix, value});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        packer.Put(prefix, width);
        if (next < kMaxCodes) {
            table[{prefix, value}] = next++;
            // The decoder widens one code later than the encoder defines the entry.
            if (next > (1 << width) && width < kMaxCodeWidth) ++width;
        } else {
            packer.Put(clear, width);
            table.clear();
            next = clear + 2;
            width = minCodeSize + 1;
        }
        prefix = value;
    }
    if (prefix >= 0) packer.Put(prefix, width);
    // Reading that last code, the decoder defines one more entry of its own; the end code comes
    // at the width that entry leaves.
    if (next >= (1 << width) && width < kMaxCodeWidth) ++width;
    packer.Put(end, width);
    return packer.Finish();
}

Bytes FrameData(uint8_t minCodeSize, const Bytes& payload, int blockSize, bool terminate) {
    Bytes out{minCodeSize};
    for (size_t at = 0; at < payload.size(); at += static_cast<size_t>(blockSize)) {
        const size_t n = std::min(payload.size() - at, static_cast<size_t>(blockSize));
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), payload.begin() + static_cast<long>(at),
                   payload.begin() + static_cast<long>(at + n));
    }
    if (terminate) out.push_back(0);
    return out;
}
