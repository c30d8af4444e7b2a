#pragma once
// A picture in full colour, painted with partial coverage, before it is reduced to the palette.

#include <vector>

#include "gifgen/gif_writer.h"

namespace gifgen {

// Channels on the 0..255 scale of the stored bytes.
struct Colour {
    double r = 0;
    double g = 0;
    double b = 0;
};

inline Colour MixColour(const Colour& a, const Colour& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

class RgbCanvas {
public:
    RgbCanvas(int width, int height, Colour fill);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Lays colour over pixel (x, y) with the given opacity (clamped to 0..1); ignores pixels
    // outside the canvas.
    void Blend(int x, int y, const Colour& colour, double opacity);

    // The pixels rounded to bytes, top row first.
    std::vector<Rgb> ToBytes() const;

private:
    int width_;
    int height_;
    std::vector<Colour> pixels_;
};

}  // namespace gifgen
