#include "support/gif_walker.h"

#include <stdexcept>

#include "support/gif_format.h"

namespace {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Position() const { return position_; }

    uint8_t Byte() {
        Need(1);
        return bytes_[position_++];
    }

    int Word() {
        const int low = Byte();
        return low | (Byte() << 8);
    }

    Bytes Take(size_t count) {
        Need(count);
        Bytes taken(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
        position_ += count;
        return taken;
    }

    // Data sub-blocks up to and including the empty one.
    std::vector<Bytes> SubBlocks() {
        std::vector<Bytes> blocks;
        for (uint8_t length = Byte(); length != 0; length = Byte()) blocks.push_back(Take(length));
        return blocks;
    }

private:
    void Need(size_t count) const {
        if (bytes_.size() - position_ < count)
            throw std::runtime_error("the stream ends inside a block");
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Bits of a colour table, from a descriptor's packed field; 0 without one.
int TableDepth(uint8_t packed) {
    return (packed & kColorTableFlag) ? (packed & kTableSizeMask) + 1 : 0;
}

}  // namespace

GifLayout WalkGif(std::span<const uint8_t> gif) {
    ByteReader in(gif);
    GifLayout layout;
    const Bytes header = in.Take(6);
    layout.header.assign(header.begin(), header.end());
    layout.width = in.Word();
    layout.height = in.Word();
    layout.packed = in.Byte();
    layout.background = in.Byte();
    layout.aspect = in.Byte();
    const int globalDepth = TableDepth(layout.packed);
    for (int i = 0; i < (globalDepth > 0 ? 1 << globalDepth : 0); ++i) {
        const Bytes rgb = in.Take(3);
        layout.palette.push_back({rgb[0], rgb[1], rgb[2]});
    }
    for (;;) {
        const size_t position = in.Position();
        const uint8_t introducer = in.Byte();
        if (introducer == kTrailer) {
            layout.trailerPosition = position;
            return layout;
        }
        GifBlock block;
        if (introducer == kExtensionIntroducer) {
            block.label = in.Byte();
        } else if (introducer == kImageSeparator) {
            block.isImage = true;
            for (int* field : {&block.left, &block.top, &block.width, &block.height})
                *field = in.Word();
            block.packed = in.Byte();
            const int localDepth = TableDepth(block.packed);
            if (localDepth > 0) in.Take(3u << localDepth);
            block.depth = localDepth > 0 ? localDepth : globalDepth;
            block.minCodeSize = in.Byte();
        } else {
            throw std::runtime_error("unexpected byte " + std::to_string(introducer) + " at " +
                                     std::to_string(position));
        }
        block.subBlocks = in.SubBlocks();
        layout.blocks.push_back(std::move(block));
    }
}

Bytes EncodedData(const GifBlock& image) {
    Bytes data{image.minCodeSize};
    for (const Bytes& block : image.subBlocks) {
        data.push_back(static_cast<uint8_t>(block.size()));
        data.insert(data.end(), block.begin(), block.end());
    }
    data.push_back(0);
    return data;
}

Bytes Joined(const std::vector<Bytes>& subBlocks) {
    Bytes joined;
    for (const Bytes& block : subBlocks) joined.insert(joined.end(), block.begin(), block.end());
    return joined;
}
