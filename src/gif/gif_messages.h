#pragma once
// The numbered message texts of the GIF unit, used exactly as they stand.

#include <cstdint>

namespace gif_messages {

struct NumberedMessage {
    uint16_t Number;
    const char* Text;
};

inline constexpr NumberedMessage kUnknownVersion{61092, "Unknown GIF version"};
inline constexpr NumberedMessage kEncodingError{61093, "GIF image encoding error"};
inline constexpr NumberedMessage kCorruptData{61094, "GIF encoded data is corrupt"};
inline constexpr NumberedMessage kCodeSizeRange{61095, "GIF code size not in range 2 to 9"};
inline constexpr NumberedMessage kWrongColorCount{61096,
                                                  "Wrong number of colors; must be a power of 2"};
inline constexpr NumberedMessage kUnknownExtension{61097, "Unrecognized extension block: %.2x"};
inline constexpr NumberedMessage kNoDataToWrite{61098, "No GIF Data to write"};
inline constexpr NumberedMessage kCannotResize{61099, "Cannot change the Size of a GIF image"};
inline constexpr NumberedMessage kFormatDescription{61100, "CompuServe GIF Image"};
inline constexpr NumberedMessage kStreamReadError{65411, "Stream read error"};

inline constexpr NumberedMessage kAll[] = {
    kUnknownVersion,   kEncodingError, kCorruptData,  kCodeSizeRange,     kWrongColorCount,
    kUnknownExtension, kNoDataToWrite, kCannotResize, kFormatDescription, kStreamReadError,
};

// The text of a numbered message, or nullptr for a number the unit does not have.
constexpr const char* MessageText(uint16_t number) {
    for (const NumberedMessage& message : kAll)
        if (message.Number == number) return message.Text;
    return nullptr;
}

}  // namespace gif_messages
