#pragma once
// The fuzzer's check of our decoded colour indices against giflib's on the same input.

#include <cstdint>
#include <span>

// Decodes, with our decoder, the encoded data of every frame giflib reads from gif and decodes,
// and compares: the same colour indices (giflib's taken to the frame's colour depth, as ours are
// by design) up to the first code that refers to an entry not yet defined, from where the two
// follow different rules for damaged data; or one of our designed refusals. Aborts with a
// description on any other outcome.
void CompareWithGiflib(std::span<const uint8_t> gif);
