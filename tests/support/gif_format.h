#pragma once
// The GIF format's fixed numbers, written down here once for the tests that build or walk GIF
// streams on their own, apart from the program's reader.

#include <cstdint>

// The byte that opens each block after the logical screen.
enum GifIntroducer : uint8_t {
    kExtensionIntroducer = 0x21,
    kImageSeparator = 0x2C,
    kTrailer = 0x3B
};

enum GifExtensionLabel : uint8_t {
    kPlainTextLabel = 0x01,
    kGraphicControlLabel = 0xF9,
    kCommentLabel = 0xFE,
    kApplicationLabel = 0xFF
};

// Bits of the screen and image descriptors' packed fields. A colour table of size field s holds
// 2 << s entries; the colour resolution is only in the screen's, interlacing only in an image's.
enum GifDescriptorBits : uint8_t {
    kColorTableFlag = 0x80,
    kInterlaceFlag = 0x40,
    kEightBitColorResolution = 0x70,
    kTableSizeMask = 0x07
};

// The graphic control extension's packed field: the disposal sits above the transparency flag.
enum GifControlBits : uint8_t { kTransparentFlag = 0x01, kDisposalShift = 2 };

// LZW: codes grow to 12 bits, so a table holds 4096 entries.
enum GifLzwLimits : int { kMaxCodeWidth = 12, kMaxCodes = 1 << kMaxCodeWidth };
