// Reads the input as a GIF stream, builds every frame's picture and draws each frame, plainly
// and colour-keyed, and the whole image. Failures the reader and decoder report are expected;
// anything else (a crash, a sanitizer report, another exception) is a finding.

#include <cstddef>
#include <cstdint>
#include <span>

#include "gif/frame_picture.h"
#include "gif/gif_image.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Frames large enough to exercise every path, small enough to keep runs fast; a larger
    // frame must fail cleanly with "Out of memory".
    SetMaxFramePixelBytes(int64_t{1} << 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGIFImage image;
    TReadOnlyMemoryStream stream(std::span<const uint8_t>(data, size));
    try {
        image.ReadGifStream(stream);
    } catch (const Exception&) {
        // Refused input; the frames read so far are still drawn below.
    }
    TBitmap target;
    target.SetSize(24, 24);
    TCanvas& canvas = *target.Canvas();
    for (int32_t i = 0; i < image.FrameCount(); ++i) {
        TGIFFrame& frame = *image.FrameAt(i);
        try {
            frame.Picture();
            DrawFramePicture(frame, canvas, Rect(0, 0, 24, 24), true);
            DrawFramePicture(frame, canvas, Rect(3, 2, 9, 30), false);
        } catch (const Exception&) {
        }
    }
    try {
        canvas.StretchDraw(Rect(0, 0, 24, 24), &image);
    } catch (const Exception&) {
    }
    return 0;
}
