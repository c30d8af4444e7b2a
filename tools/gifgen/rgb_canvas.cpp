/*
 * Keeps the picture as rows of floating-point colours, so that overlapping layers blend without
 * rounding at each step; only ToBytes rounds, on a copy.
 */
#include "gifgen/rgb_canvas.h"

#include <cmath>

#include "gifgen/exact_math.h"

namespace gifgen {
namespace {

// Clamping comes first, since the cast would wrap a value beyond a byte; 254.5 rounds up to 255.
uint8_t ToByte(double channel) {
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0, 255.0)));
}

}  // namespace

RgbCanvas::RgbCanvas(int width, int height, Colour fill)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

void RgbCanvas::Blend(int x, int y, const Colour& colour, double opacity) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const double alpha = Clamp01(opacity);
    if (alpha == 0.0) return;
    Colour& pixel =
        pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    // At opacity 0.25, a channel of 100 under 200 becomes 125.
    pixel = MixColour(pixel, colour, alpha);
}

std::vector<Rgb> RgbCanvas::ToBytes() const {
    std::vector<Rgb> bytes;
    bytes.reserve(pixels_.size());
    for (const Colour& pixel : pixels_)
        bytes.push_back({ToByte(pixel.r), ToByte(pixel.g), ToByte(pixel.b)});
    return bytes;
}

}  // namespace gifgen
