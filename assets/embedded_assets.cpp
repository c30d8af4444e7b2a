#include "assets/embedded_assets.h"

#include <cstddef>

namespace {

constexpr uint8_t kAnimationImageData[] = {
#include "animation_image_data.inc"
};

constexpr size_t kLengthSize = 4;

constexpr uint32_t StoredLength() {
    return uint32_t{kAnimationImageData[0]} | (uint32_t{kAnimationImageData[1]} << 8) |
           (uint32_t{kAnimationImageData[2]} << 16) | (uint32_t{kAnimationImageData[3]} << 24);
}

static_assert(sizeof(kAnimationImageData) >= kLengthSize &&
                  StoredLength() == sizeof(kAnimationImageData) - kLengthSize,
              "the embedded length must count exactly the bytes after it");

}  // namespace

std::span<const uint8_t> AnimationGif() {
    return std::span(kAnimationImageData).subspan(kLengthSize);
}

std::span<const uint8_t> AnimationImageData() { return kAnimationImageData; }
