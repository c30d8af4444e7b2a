#pragma once
// Turning a frame's encoded data into a bitmap file image (and so into its Picture), and drawing
// frames.

#include <cstdint>
#include <span>

#include "gif/gif_types.h"
#include "platform/base/stream.h"
#include "platform/gfx/geometry.h"

class TCanvas;
class TGIFFrame;

// Bits per pixel of a frame picture for a colour depth: 1 -> 1, 2..4 -> 4, 5..8 -> 8; any other
// depth fails with "Wrong number of colors; must be a power of 2".
int DibBitsForDepth(uint8_t depth);

// The colour table of a frame picture: 256 entries of blue, green, red, 0, taken from the first
// EntryCount (mod 256, 0 meaning 256) entries of palette; the rest mid grey (128, 128, 128, 128).
void FillDibColorTable(const GifPalette& palette, std::span<uint8_t, 1024> area);

// Fills stream (emptied first, left at position 0) with the frame's bitmap file image, its rows
// decoded from the frame's encoded data; the decoder's corrupted flag is added to the frame's.
void BuildFrameDib(TGIFFrame& frame, TMemoryStream& stream);

// Draws the frame's picture stretched into rect, colour-keyed on its transparent colour when
// transparent is true and it has one.
void DrawFramePicture(TGIFFrame& frame, TCanvas& canvas, const TRect& rect, bool transparent);

// The largest pixel area a frame picture may take. Larger frames fail with EOutOfMemory "Out of
// memory" before anything big is allocated. The default is what a bitmap can hold at all; tools
// that feed untrusted data at high rates (the fuzzer) set it lower.
int64_t MaxFramePixelBytes();
void SetMaxFramePixelBytes(int64_t bytes);
