#pragma once
// Paints the jelly of one pose: its shadow on the ground, the sprout on its head, the glossy
// body and the face.

#include "gifgen/choreography.h"
#include "gifgen/rgb_canvas.h"

namespace gifgen {

void PaintJelly(RgbCanvas& canvas, const JellyPose& pose);

}  // namespace gifgen
