#include "anim/frame_composer.h"

#include <algorithm>
#include <optional>

#include "gif/frame_picture.h"
#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/device_context.h"

namespace {

TRect FrameRect(TGIFFrame& frame) {
    return Bounds(frame.Origin().X, frame.Origin().Y, frame.PictureWidth(), frame.PictureHeight());
}

// Whether the composite may be advanced in place past a frame with this disposal. Restoring
// what lay beneath a frame would need a copy of it, so after DisposeToPrevious the picture is
// built afresh. The undefined values 4 to 7 leave no trace in a fresh build either, so they
// get one too: otherwise a repaint of the same frame would change the picture.
bool CanAdvancePast(uint8_t disposal) { return disposal <= DisposeToBackground; }

// Whether frame index, at full screen size, leaves nothing of the frames before it visible when
// frame last is shown: either it hides them all and stays, or it is cleared to the fill colour
// before the next frame. A frame that is drawn last always counts as staying.
bool HidesEarlierFrames(TGIFFrame& frame, int32_t index, int32_t last, int32_t screenWidth,
                        int32_t screenHeight) {
    if (frame.PictureWidth() != screenWidth || frame.PictureHeight() != screenHeight) return false;
    // A full-size frame that hangs off the screen leaves part of it uncovered.
    if (frame.Origin() != TPoint{0, 0}) return false;
    if (index < last && frame.Disposal() == DisposeToBackground) return true;
    // A frame that is taken away again (DisposeToPrevious and 4 to 7) shows what lay beneath it.
    const bool stays = index == last || CanAdvancePast(frame.Disposal());
    return stays && frame.TransparentColor() == clNone;
}

// The fill of a fresh composite. When the active frame has a transparent colour, the composite
// is filled with it, so its see-through pixels are those of that colour; transparentColor then
// comes back as that colour (as the bitmap shows it).
TColor ChooseFillColor(TGIFImage& image, HDC dc, TColor& transparentColor) {
    const int32_t active = image.ActiveFrame();
    // An active index outside the list names no frame, hence no transparent colour.
    const TColor activeKey = active >= 0 && active < image.FrameCount()
                                 ? image.FrameAt(active)->TransparentColor()
                                 : clNone;
    if (activeKey != clNone) {
        transparentColor = GetNearestColor(dc, ColorToRGB(activeKey));
        return PaletteRelative(transparentColor);
    }
    if (image.BackdropColor() != clNone && image.HasTransparency()) {
        return PaletteRelative(ColorToRGB(image.BackdropColor()));
    }
    return PaletteRelative(ColorToRGB(clWindow));
}

// The nearest frame at or before last from which a fresh build can start (0 when none can).
// Frame 0 is never measured: everything starts there anyway.
int32_t FindStartFrame(TGIFImage& image, int32_t last) {
    const int32_t screenWidth = image.LogicalWidth();
    const int32_t screenHeight = image.LogicalHeight();
    int32_t start = std::max(0, last);
    while (start > 0 &&
           !HidesEarlierFrames(*image.FrameAt(start), start, last, screenWidth, screenHeight)) {
        --start;
    }
    return start;
}

// Lays frames start to last - 1 onto a composite that is all fill colour.
void LayEarlierFrames(TGIFImage& image, TCanvas& canvas, int32_t start, int32_t last) {
    for (int32_t index = start; index < last; ++index) {
        TGIFFrame& frame = *image.FrameAt(index);
        switch (frame.Disposal()) {
        case DisposeNone:
        case DisposeKeep:
            DrawFramePicture(frame, canvas, FrameRect(frame), true);
            break;
        case DisposeToBackground:
            // The start frame lies on nothing but fill colour already.
            if (index > start) canvas.FillRect(FrameRect(frame));
            break;
        default:
            break;  // taken away again: it leaves no trace
        }
    }
}

}  // namespace

TFrameComposer::TFrameComposer() = default;
TFrameComposer::~TFrameComposer() = default;

TColor TFrameComposer::CompositeFillColor() const {
    return compositeBitmap_ ? compositeBitmap_->Canvas()->BrushColor() : clNone;
}

void TFrameComposer::DropCache() {
    compositeBitmap_.reset();
    compositeIndex_ = -1;
    compositeTransparentColor_ = clNone;
}

ComposedFrame TFrameComposer::ComposeFrame(TGIFImage& image, int32_t index,
                                           bool transparentProperty) {
    const int32_t target = std::min(index, image.FrameCount() - 1);
    const bool reuse = compositeBitmap_ != nullptr && compositeIndex_ >= 0 &&
                       compositeIndex_ == target - 1 &&
                       CanAdvancePast(image.FrameAt(compositeIndex_)->Disposal());

    // A bitmap made here is freed if the build fails; a reused one stays in the cache.
    std::unique_ptr<TBitmap> fresh;
    TBitmap* bitmap;
    TColor transparentColor = clNone;
    if (reuse) {
        bitmap = compositeBitmap_.get();
        transparentColor = compositeTransparentColor_;
    } else {
        compositeBitmap_.reset();
        fresh = std::make_unique<TBitmap>();
        bitmap = fresh.get();
    }

    TCanvas& canvas = *bitmap->Canvas();
    {
        TCanvasLock hold(canvas);
        if (!reuse) {
            bitmap->SetWidth(image.LogicalWidth());
            bitmap->SetHeight(image.LogicalHeight());
        }
        std::optional<ScopedSelectPalette> palette;
        if (HPALETTE imagePalette = image.Palette()) {
            palette.emplace(canvas.Handle(), std::move(imagePalette), false);
        }

        if (reuse) {
            TGIFFrame& previous = *image.FrameAt(compositeIndex_);
            // The brush still holds the fill colour of the last fresh build.
            if (previous.Disposal() == DisposeToBackground) canvas.FillRect(FrameRect(previous));
        } else {
            canvas.SetBrushColor(ChooseFillColor(image, canvas.Handle(), transparentColor));
            canvas.FillRect(Rect(0, 0, bitmap->Width(), bitmap->Height()));
            LayEarlierFrames(image, canvas, FindStartFrame(image, target), target);
        }

        TGIFFrame& frame = *image.FrameAt(target);
        DrawFramePicture(frame, canvas, FrameRect(frame), true);

        if (!reuse && transparentColor != clNone && transparentProperty) {
            bitmap->SetTransparentColor(PaletteRelative(ColorToRGB(transparentColor)));
            bitmap->SetTransparent(true);
        }
    }

    if (fresh) compositeBitmap_ = std::move(fresh);
    compositeIndex_ = target;
    compositeTransparentColor_ = transparentColor;
    return {bitmap, transparentColor};
}
