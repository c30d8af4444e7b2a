// icongen SIZE OUTPUT.png: paints the program's icon, the jelly of the animation facing the
// viewer, as a SIZE x SIZE picture with a transparent background. The build runs it for each
// icon size it ships, so the icons always follow the jelly painter.

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "gifgen/jelly_painter.h"
#include "gifgen/rgb_canvas.h"

namespace {

// The jelly is painted at the size it has in the animation, on a square this wide, and then
// scaled to the icon's size; its fine parts (sprout, mouth) are drawn for that size.
constexpr int kPaintSide = 96;
constexpr int kSmallestIcon = 16;
constexpr int kLargestIcon = 256;

// Straight from the animation's resting pose: eyes open and looking ahead, smiling, nothing
// leaning, the sprout upright.
gifgen::JellyPose IconPose() {
    gifgen::JellyPose pose;
    pose.groundY = 92.0;
    pose.centreX = kPaintSide / 2.0;
    pose.width = 84.0;
    pose.height = 66.0;
    pose.mouthOpen = 0.35;
    return pose;
}

// Colour premultiplied by coverage, channels and alpha from 0 to 1.
struct Premultiplied {
    double r = 0, g = 0, b = 0, a = 0;
};

// The painter blends over an opaque background. Painting once over black and once over white
// gives both the coverage (how far the white shows through) and the premultiplied colour (what
// shows over black).
std::vector<Premultiplied> PaintWithCoverage() {
    const gifgen::JellyPose pose = IconPose();
    gifgen::RgbCanvas overBlack(kPaintSide, kPaintSide, {0, 0, 0});
    gifgen::RgbCanvas overWhite(kPaintSide, kPaintSide, {255, 255, 255});
    gifgen::PaintJelly(overBlack, pose);
    gifgen::PaintJelly(overWhite, pose);
    const std::vector<gifgen::Rgb> black = overBlack.ToBytes();
    const std::vector<gifgen::Rgb> white = overWhite.ToBytes();

    std::vector<Premultiplied> pixels(black.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const double showThrough =
            (white[i].r - black[i].r + white[i].g - black[i].g + white[i].b - black[i].b) /
            (3.0 * 255.0);
        const double a = std::clamp(1.0 - showThrough, 0.0, 1.0);
        // Rounding to bytes can leave a trace of colour where nothing was painted.
        pixels[i] = {std::min(a, black[i].r / 255.0), std::min(a, black[i].g / 255.0),
                     std::min(a, black[i].b / 255.0), a};
    }
    return pixels;
}

// The share of each source cell [i, i + 1) inside destination cell d when `from` cells are
// spread evenly over `to` cells: row d of a to x from matrix, as (first source cell, weights).
struct Footprint {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Footprint> BoxFootprints(int from, int to) {
    std::vector<Footprint> footprints(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double start = d * scale;
        const double end = (d + 1) * scale;
        Footprint& footprint = footprints[static_cast<size_t>(d)];
        footprint.first = static_cast<int>(start);
        for (int s = footprint.first; s < from && s < end; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
            footprint.weights.push_back(overlap / scale);
        }
    }
    return footprints;
}

// Averages over each destination pixel's area, in premultiplied colour so that transparent
// pixels add no colour of their own to the edge, then returns straight RGBA bytes.
std::vector<uint8_t> Resample(const std::vector<Premultiplied>& source, int side, int size) {
    const std::vector<Footprint> footprints = BoxFootprints(side, size);
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    auto toByte = [](double value) {
        return static_cast<uint8_t>(std::clamp(value * 255.0 + 0.5, 0.0, 255.0));
    };
    for (const Footprint& rows : footprints) {
        for (const Footprint& columns : footprints) {
            Premultiplied sum;
            for (size_t j = 0; j < rows.weights.size(); ++j) {
                for (size_t i = 0; i < columns.weights.size(); ++i) {
                    const double weight = rows.weights[j] * columns.weights[i];
                    const Premultiplied& pixel =
                        source[static_cast<size_t>(rows.first + static_cast<int>(j)) *
                                   static_cast<size_t>(side) +
                               static_cast<size_t>(columns.first + static_cast<int>(i))];
                    sum.r += weight * pixel.r;
                    sum.g += weight * pixel.g;
                    sum.b += weight * pixel.b;
                    sum.a += weight * pixel.a;
                }
            }
            const double a = std::clamp(sum.a, 0.0, 1.0);
            const double unpremultiply = a > 0.0 ? 1.0 / a : 0.0;
            rgba.push_back(toByte(sum.r * unpremultiply));
            rgba.push_back(toByte(sum.g * unpremultiply));
            rgba.push_back(toByte(sum.b * unpremultiply));
            rgba.push_back(toByte(a));
        }
    }
    return rgba;
}

void WritePng(const std::vector<uint8_t>& rgba, int size, const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path, 0, rgba.data(), 4 * size, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        throw std::runtime_error(std::string("cannot write ") + path + ": " + reason);
    }
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || size < kSmallestIcon || size > kLargestIcon) {
        std::fprintf(stderr, "usage: icongen SIZE OUTPUT.png   (SIZE from %d to %d)\n",
                     kSmallestIcon, kLargestIcon);
        return 2;
    }
    try {
        WritePng(Resample(PaintWithCoverage(), kPaintSide, static_cast<int>(size)),
                 static_cast<int>(size), argv[2]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "icongen: %s\n", failure.what());
        return 1;
    }
}
