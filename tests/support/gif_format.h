#pragma once
// The GIF format's fixed numbers, written down here once for the tests that build or walk GIF
// streams on their own, apart from the program's reader.

#include <cstdint>

// Blocks after the logical screen.
inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailer = 0x3B;

// Extension labels.
inline constexpr uint8_t kPlainTextLabel = 0x01;
inline constexpr uint8_t kGraphicControlLabel = 0xF9;
inline constexpr uint8_t kCommentLabel = 0xFE;
inline constexpr uint8_t kApplicationLabel = 0xFF;

// The packed fields of the screen and image descriptors.
inline constexpr uint8_t kColorTableFlag = 0x80;
inline constexpr uint8_t kInterlaceFlag = 0x40;           // image descriptor
inline constexpr uint8_t kEightBitColorResolution = 0x70;  // screen descriptor
inline constexpr uint8_t kTableSizeMask = 0x07;            // a table has 2 << size entries

// The graphic control extension's packed field.
inline constexpr uint8_t kTransparentFlag = 0x01;
inline constexpr int kDisposalShift = 2;

// LZW: codes grow to 12 bits, so a table holds 4096 entries.
inline constexpr int kMaxCodeWidth = 12;
inline constexpr int kMaxCodes = 1 << kMaxCodeWidth;
