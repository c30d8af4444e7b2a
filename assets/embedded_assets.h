#pragma once
// Data built into the program, so that nothing is read from disk at run time.

#include <cstdint>
#include <span>

// The animation of the window's lower-left corner as a GIF stream (assets/animation.gif).
std::span<const uint8_t> AnimationGif();

// The same animation in the layout the window description stores an image in: the stream's
// length as 4 bytes, little-endian, followed by the stream.
std::span<const uint8_t> AnimationImageData();
