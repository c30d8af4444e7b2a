#pragma once
// What the jelly does in each frame of the loop: where it stands, how it squashes and leans,
// where its sprout swings, where it looks, when it blinks and how wide it smiles.

#include <vector>

namespace gifgen {

struct JellyPose {
    double groundY = 0;  // the line the jelly stands on
    double centreX = 0;  // middle of the body's base
    double lift = 0;     // base above the ground
    double width = 0;    // body extent, squashed and stretched
    double height = 0;
    double lean = 0;          // sideways shift of the top of the body against its base
    double sproutSwingX = 0;  // sprout tip off its rest place, lagging behind the body
    double sproutSwingY = 0;
    double lookX = 0;      // -1 left .. 1 right
    double lookY = 0;      // -1 down .. 1 up
    double blink = 0;      // 0 open .. 1 shut
    double mouthOpen = 0;  // 0 a small smile .. 1 a wide open "whee"
};

// Frames in one pass of the film; the hops and glances are timed to it.
inline constexpr int kLoopFrames = 133;

// One pose per frame of the loop, which joins seamlessly at its end.
std::vector<JellyPose> Choreograph();

}  // namespace gifgen
