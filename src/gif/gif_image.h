#pragma once
// A GIF image: its header (shared with copies), its frames in order, and the logical screen
// they are shown on. Read from a GIF stream, embedded image data or the clipboard; each frame is
// decoded the first time its picture is needed. Takes no locks: one image is used by one thread
// at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/gif_frame.h"
#include "gif/gif_shared.h"
#include "gif/gif_types.h"
#include "platform/base/stream.h"
#include "platform/gfx/graphics.h"

class TBitmap;

class TGIFImage : public TGraphic {
public:
    ANIMPAD_CLASS_NAME(TGIFImage)

    TGIFImage();
    ~TGIFImage() override;

    // Fresh header, no frames, default settings; the canvas size is left as it is.
    void ResetImage();
    void DropAllFrames();

    int32_t FrameCount() const { return static_cast<int32_t>(frameList_.size()); }
    // Fails with EListError "List index out of bounds (%d)" outside 0 to FrameCount - 1.
    TGIFFrame* FrameAt(int32_t index) const;
    // Adds an already built frame at the end (the reader's way in).
    void AddFrame(std::unique_ptr<TGIFFrame> frame);
    // Removes and frees one frame.
    void DeleteFrame(int32_t index);

    TGIFData* SharedHeader() const { return sharedHeader_; }
    GifVersion VersionTag() const { return versionTag_; }
    void SetVersionTag(GifVersion version) { versionTag_ = version; }
    int32_t ActiveFrame() const { return activeFrame_; }
    void SetActiveFrame(int32_t index) { activeFrame_ = index; }
    uint16_t CanvasWidth() const { return canvasWidth_; }
    uint16_t CanvasHeight() const { return canvasHeight_; }
    void SetCanvasWidth(uint16_t value) { canvasWidth_ = value; }
    void SetCanvasHeight(uint16_t value) { canvasHeight_ = value; }
    TColor BackdropColor() const { return backdropColor_; }
    void SetBackdropColor(TColor color) { backdropColor_ = color; }
    bool IsLooping() const { return isLooping_; }
    void SetIsLooping(bool value) { isLooping_ = value; }
    uint16_t LoopCount() const { return loopCount_; }
    void SetLoopCount(uint16_t value) { loopCount_ = value; }

    // The logical screen size; 0 while the image is empty.
    int32_t LogicalWidth() const;
    int32_t LogicalHeight() const;
    // Size of the active frame's picture (built on demand); 0 without an active frame.
    int32_t ActiveWidth();
    int32_t ActiveHeight();
    bool IsEmpty() const;
    // The transparency flag is set and some frame has a transparent colour.
    bool HasTransparency() const;
    // Another GIF image with the very same header: this image or a copy of it.
    bool SharesDataWith(const TGraphic* other) const;

    // The canvas size that holds every frame at its origin; builds every missing picture.
    void RecomputeCanvasSize();
    // Adds a frame copied from graphic and makes it active; returns its index.
    virtual int32_t AppendFrame(TGraphic* graphic);

    // The picture of the active frame (frame 0 when the index is out of range).
    TBitmap* ActivePicture();

    // Reading (all of them reset the image first).
    void ReadGifStream(TStream& stream);
    void ReadEmbeddedImageData(TStream& stream);
    // From the clipboard's "GIF Image" data, else from its bitmap.
    void ReadClipboardGif();
    // Reads length bytes of GIF stream from source; validate builds frame 0's picture.
    void LoadGifData(int32_t length, TStream& source, bool validate);

    // TGraphic
    bool Empty() const override { return IsEmpty(); }
    int Width() const override;
    int Height() const override;
    // Always fail with "Cannot change the Size of a GIF image".
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    HPALETTE Palette() override;
    void AssignFrom(TPersistent* source) override;
    void AssignInto(TPersistent* destination) override;

private:
    // Removes frame from the list and hands it over when it is one of this image's; else null.
    std::unique_ptr<TGIFFrame> TakeOwnFrame(const TGIFFrame* frame);
    bool OwnsPicture(const TBitmap* bitmap) const;

    TGIFData* sharedHeader_ = nullptr;
    GifVersion versionTag_ = GifVersionNone;
    std::vector<std::unique_ptr<TGIFFrame>> frameList_;
    int32_t activeFrame_ = -1;
    uint16_t canvasWidth_ = 0;
    uint16_t canvasHeight_ = 0;
    TColor backdropColor_ = clNone;
    bool isLooping_ = false;
    uint16_t loopCount_ = 1;
};
