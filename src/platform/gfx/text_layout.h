#pragma once
// Text shaping and rasterising through Pango and Cairo, for the canvas. Inside the graphics
// layer only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

struct FontSpec {
    std::string family;
    int pixelHeight = 13;
    uint8_t style = 0;  // TFontStyle bits
};

// Grey-level coverage of rendered text: 0 untouched to 255 fully covered, one byte a pixel.
struct TextCoverage {
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    std::vector<uint8_t> pixels;
};

// The size of the text's logical box (advance width by line height).
TSize MeasureText(const FontSpec& font, const std::string& text);
// The text rendered with its logical box's top-left at (0, 0), at scale times the resolution:
// the same layout, its glyphs drawn with scale x scale pixels for each pixel of the box.
TextCoverage RenderText(const FontSpec& font, const std::string& text, int scale = 1);
