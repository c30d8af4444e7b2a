#pragma once
// The whole picture of one frame of a GIF image: every earlier frame laid down as its disposal
// method left it, the frame itself drawn on top, on a bitmap of the logical screen size.
//
// A composer keeps the last picture it built. Asking for the frame after it (playing forward)
// only clears the previous frame's area when that frame is disposed to the background and draws
// the new frame; any other request builds the picture afresh from the nearest earlier frame that
// covers the whole screen.
//
// A composer takes no lock of its own and is used by one thread at a time: the animated
// control calls it only under its canvas lock, which serialises its paints.

#include <cstdint>
#include <memory>

#include "platform/gfx/color.h"

class TBitmap;
class TGIFImage;

// A composed picture and the colour that marks its see-through pixels (clNone when it has none).
struct ComposedFrame {
    TBitmap* Bitmap = nullptr;
    TColor TransparentColor = clNone;
};

class TFrameComposer {
public:
    TFrameComposer();
    ~TFrameComposer();
    TFrameComposer(const TFrameComposer&) = delete;
    TFrameComposer& operator=(const TFrameComposer&) = delete;

    // The picture of frame index of image (an index beyond the last frame means the last one).
    // The image must not be empty and index must not be negative. transparentProperty is the
    // control's Transparent setting: with it a fresh picture is also put in the bitmap's own
    // transparent mode, so a plain draw of it leaves its see-through pixels out.
    //
    // The bitmap stays owned by the composer (it is CompositeBitmap) and lives until the next
    // full build or DropCache. On failure a bitmap made by this call is freed (CompositeBitmap
    // is then null, CompositeIndex and CompositeTransparentColor keep their values), while a
    // reused bitmap stays as far as it was changed.
    ComposedFrame ComposeFrame(TGIFImage& image, int32_t index, bool transparentProperty);

    // Forgets the picture: to be called whenever the image changes.
    void DropCache();

    // The cache. CompositeFillColor is the colour the bitmap was filled with when it was last
    // built afresh (the brush colour of its canvas); clNone while there is no bitmap.
    TBitmap* CompositeBitmap() const { return compositeBitmap_.get(); }
    int32_t CompositeIndex() const { return compositeIndex_; }
    TColor CompositeTransparentColor() const { return compositeTransparentColor_; }
    TColor CompositeFillColor() const;

private:
    std::unique_ptr<TBitmap> compositeBitmap_;
    int32_t compositeIndex_ = -1;
    TColor compositeTransparentColor_ = clNone;
};
