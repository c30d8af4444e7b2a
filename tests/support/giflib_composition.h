#pragma once
// What the animated control shows for every frame of a GIF, composed from giflib's reading of
// it: every frame laid over a canvas of the fill colour with the GIF's own disposal rules,
// restoring a saved canvas where a frame is taken away again, then shown over white with the
// see-through colour left out. It uses none of the program's code, so it stays an independent
// truth to check the program's composition against.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb kWhite{255, 255, 255};
// Table entries a frame's indices can reach beyond its colour table show mid grey.
constexpr Rgb kBeyondTable{128, 128, 128};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// "#RRGGBB".
std::string Describe(const Rgb& c);

// Every frame of the GIF as the animated control shows it; throws std::runtime_error when giflib
// cannot read the GIF.
std::vector<Picture> GiflibComposedFrames(std::span<const uint8_t> gif);
