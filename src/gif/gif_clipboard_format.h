#pragma once
// The clipboard format the GIF reader reads: "GIF Image", a 4-byte little-endian length, then
// that many bytes of GIF stream.

#include <string_view>

#include "platform/vcl/clipboard.h"

inline constexpr std::string_view kGifClipboardFormatName = "GIF Image";
// Registered on first use; the same number for the whole run.
TClipboardFormat GifClipboardFormat();
