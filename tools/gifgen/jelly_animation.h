#pragma once
// The program's animation: a jelly with a sprout on its head that blinks, looks around and hops,
// as the bytes of a GIF file.

#include <cstdint>
#include <vector>

namespace gifgen {

// Renders all 133 frames and codes them. The result is the same on every run and every build.
// Fails with std::runtime_error if a frame would break the file's stated layout (a frame
// rectangle outside its allowed range); that is a fault of the choreography, not of the caller.
std::vector<uint8_t> MakeJellyAnimationGif();

}  // namespace gifgen
