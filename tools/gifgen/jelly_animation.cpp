#include "gifgen/jelly_animation.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "gifgen/choreography.h"
#include "gifgen/gif_writer.h"
#include "gifgen/jelly_painter.h"
#include "gifgen/palette_builder.h"
#include "gifgen/rgb_canvas.h"

namespace gifgen {
namespace {

// The layout the program's window is built around: the animation area is this big, plays one
// frame every 70 ms, and each frame's rectangle keeps to these limits.
constexpr int kScreenWidth = 106;
constexpr int kScreenHeight = 100;
constexpr int kDelayCentiseconds = 7;
constexpr int kPaletteSize = 128;
constexpr Rgb kWhite{255, 255, 255};

struct Range {
    int low;
    int high;
    bool Holds(int value) const { return value >= low && value <= high; }
};
constexpr Range kLeftRange{0, 39};
constexpr Range kTopRange{2, 26};
constexpr Range kWidthRange{65, 101};
constexpr Range kHeightRange{71, 96};

// Frames whose rectangles are fixed outright; the drawing must fit inside them.
const std::map<int, FrameRect> kFixedRects{
    {0, {13, 9, 89, 88}},
    {95, {6, 25, 96, 72}},
};

// The smallest rectangle holding every pixel that is not index 0, or an empty one.
FrameRect Bounds(const std::vector<uint8_t>& indices) {
    int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (indices[static_cast<size_t>(y * kScreenWidth + x)] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool Contains(const FrameRect& outer, const FrameRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

// Moves a start back to at most `latestStart`, then lengthens the span to `minLength`, backwards
// while there is room before it and forwards after that.
void Widen(int& start, int& length, int latestStart, int minLength) {
    if (start > latestStart) {
        length += start - latestStart;
        start = latestStart;
    }
    if (length < minLength) {
        const int backwards = std::min(minLength - length, start);
        start -= backwards;
        length = minLength;
    }
}

[[noreturn]] void Fail(int frame, const std::string& what) {
    throw std::runtime_error("frame " + std::to_string(frame) + ": " + what);
}

// The frame's rectangle: the fixed one where there is one, else the drawing's bounds grown into
// the allowed ranges (never cut down: a drawing too big for them is a fault).
FrameRect ChooseRect(int frame, const FrameRect& drawn) {
    if (drawn.width == 0) Fail(frame, "nothing drawn");
    if (const auto fixed = kFixedRects.find(frame); fixed != kFixedRects.end()) {
        if (!Contains(fixed->second, drawn))
            Fail(frame, "the drawing does not fit the fixed rectangle");
        return fixed->second;
    }
    FrameRect rect = drawn;
    Widen(rect.left, rect.width, kLeftRange.high, kWidthRange.low);
    Widen(rect.top, rect.height, kTopRange.high, kHeightRange.low);
    if (!kLeftRange.Holds(rect.left) || !kTopRange.Holds(rect.top) ||
        !kWidthRange.Holds(rect.width) || !kHeightRange.Holds(rect.height) ||
        rect.left + rect.width > kScreenWidth || rect.top + rect.height > kScreenHeight)
        Fail(frame, "the drawing leaves the allowed frame rectangles");
    return rect;
}

std::vector<uint8_t> Crop(const std::vector<uint8_t>& indices, const FrameRect& rect) {
    std::vector<uint8_t> cropped;
    cropped.reserve(static_cast<size_t>(rect.width * rect.height));
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        const auto row = indices.begin() + y * kScreenWidth;
        cropped.insert(cropped.end(), row + rect.left, row + rect.left + rect.width);
    }
    return cropped;
}

}  // namespace

std::vector<uint8_t> MakeJellyAnimationGif() {
    std::vector<std::vector<Rgb>> pictures;
    for (const JellyPose& pose : Choreograph()) {
        RgbCanvas canvas(kScreenWidth, kScreenHeight, Colour{255, 255, 255});
        PaintJelly(canvas, pose);
        pictures.push_back(canvas.ToBytes());
    }

    AnimationStream animation;
    animation.screenWidth = kScreenWidth;
    animation.screenHeight = kScreenHeight;
    animation.delayCentiseconds = kDelayCentiseconds;
    animation.palette = BuildPalette(pictures, kWhite, kPaletteSize);

    PaletteMapper mapper(animation.palette);
    for (int frame = 0; frame < kLoopFrames; ++frame) {
        std::vector<uint8_t> indices;
        indices.reserve(pictures[static_cast<size_t>(frame)].size());
        for (const Rgb& colour : pictures[static_cast<size_t>(frame)])
            indices.push_back(mapper.IndexOf(colour));
        const FrameRect rect = ChooseRect(frame, Bounds(indices));
        animation.frames.push_back({rect, Crop(indices, rect)});
    }
    return WriteAnimatedGif(animation);
}

}  // namespace gifgen
