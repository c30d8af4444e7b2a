#pragma once
// The LZW decoding algorithm written out step by step, with the 260-byte window reader, the
// prefix/suffix tables and the output stack, exactly as described for the decoder. The fast
// decoder must give the same pixels, corrupted flag, errors and progress reports.

#include <cstdint>
#include <span>

#include "gif/lzw_decoder.h"

LzwDecodeResult ReferenceDecodeLzwImage(TStream& data, std::span<uint8_t> pixels,
                                        const LzwDecodeOptions& options);
