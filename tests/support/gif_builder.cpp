#include "support/gif_builder.h"

#include "support/gif_format.h"
#include "support/lzw_codes.h"

namespace {

// The descriptor's size field for a table of count entries: the table holds 2 << field.
uint8_t SizeField(size_t count) {
    uint8_t field = 0;
    while ((2u << field) < count) ++field;
    return field;
}

}  // namespace

GifBuilder& GifBuilder::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

void GifBuilder::Word(int value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void GifBuilder::Table(const std::vector<uint32_t>& colors) {
    for (uint32_t rgb : colors) {
        bytes_.push_back(static_cast<uint8_t>(rgb >> 16));
        bytes_.push_back(static_cast<uint8_t>(rgb >> 8));
        bytes_.push_back(static_cast<uint8_t>(rgb));
    }
}

GifBuilder& GifBuilder::Header(const char* signatureAndVersion) {
    bytes_.insert(bytes_.end(), signatureAndVersion, signatureAndVersion + 6);
    return *this;
}

GifBuilder& GifBuilder::Screen(int width, int height, const std::vector<uint32_t>& colors,
                               uint8_t background, uint8_t aspect) {
    Word(width);
    Word(height);
    bytes_.push_back(colors.empty()
                         ? static_cast<uint8_t>(kEightBitColorResolution)
                         : static_cast<uint8_t>(kColorTableFlag | kEightBitColorResolution |
                                                SizeField(colors.size())));
    bytes_.push_back(background);
    bytes_.push_back(aspect);
    Table(colors);
    return *this;
}

GifBuilder& GifBuilder::GraphicControl(uint8_t packed, uint16_t delay, uint8_t transparentIndex) {
    Raw({kExtensionIntroducer, kGraphicControlLabel, 4, packed});
    Word(delay);
    Raw({transparentIndex, 0});
    return *this;
}

GifBuilder& GifBuilder::Comment(const std::vector<std::string>& lines) {
    Raw({kExtensionIntroducer, kCommentLabel});
    for (const std::string& line : lines) {
        bytes_.push_back(static_cast<uint8_t>(line.size()));
        bytes_.insert(bytes_.end(), line.begin(), line.end());
    }
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Application(const std::string& identifier, const Bytes& firstSubBlock) {
    Raw({kExtensionIntroducer, kApplicationLabel, 11});
    bytes_.insert(bytes_.end(), identifier.begin(), identifier.end());
    bytes_.push_back(static_cast<uint8_t>(firstSubBlock.size()));
    Raw(firstSubBlock);
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::PlainText() {
    Raw({kExtensionIntroducer, kPlainTextLabel, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0, 2, 'h', 'i',
         0});
    return *this;
}

GifBuilder& GifBuilder::Image(int left, int top, int width, int height, const Bytes& indices,
                              uint8_t minCodeSize, const std::vector<uint32_t>& localColors,
                              bool interlaced) {
    bytes_.push_back(kImageSeparator);
    Word(left);
    Word(top);
    Word(width);
    Word(height);
    uint8_t flags = interlaced ? kInterlaceFlag : 0;
    if (!localColors.empty())
        flags |= static_cast<uint8_t>(kColorTableFlag | SizeField(localColors.size()));
    bytes_.push_back(flags);
    Table(localColors);
    Raw(FrameData(minCodeSize, LzwEncodePayload(indices, minCodeSize)));
    return *this;
}

GifBuilder& GifBuilder::Trailer() {
    bytes_.push_back(kTrailer);
    return *this;
}
