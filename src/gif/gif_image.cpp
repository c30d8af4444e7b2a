#include "gif/gif_image.h"

#include <algorithm>

#include "gif/gif_messages.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"

TGIFImage::TGIFImage() {
    ResetImage();
    SetTransparent(true);
}

TGIFImage::~TGIFImage() {
    // No notification while dying.
    SetOnChange(nullptr);
    TSharedImage::ReleaseRef(sharedHeader_);
    DropAllFrames();
}

void TGIFImage::ResetImage() {
    TSharedImage::ReleaseRef(sharedHeader_);
    sharedHeader_ = nullptr;
    sharedHeader_ = NewRetained<TGIFData>();
    DropAllFrames();
    activeFrame_ = -1;
    backdropColor_ = clNone;
    loopCount_ = 1;
    isLooping_ = false;
    versionTag_ = GifVersionNone;
}

void TGIFImage::DropAllFrames() {
    // Frees the frames front to back, then empties the list at once: erasing each frame from the
    // front would move all the others every time.
    for (std::unique_ptr<TGIFFrame>& frame : frameList_) frame.reset();
    frameList_.clear();
}

TGIFFrame* TGIFImage::FrameAt(int32_t index) const {
    if (index < 0 || index >= FrameCount())
        throw EListError(FormatMessage(messages::kListIndexError, index));
    return frameList_[static_cast<size_t>(index)].get();
}

void TGIFImage::AddFrame(std::unique_ptr<TGIFFrame> frame) {
    frameList_.push_back(std::move(frame));
}

void TGIFImage::DeleteFrame(int32_t index) {
    FrameAt(index);
    frameList_.erase(frameList_.begin() + index);
}

int32_t TGIFImage::LogicalWidth() const { return IsEmpty() ? 0 : canvasWidth_; }
int32_t TGIFImage::LogicalHeight() const { return IsEmpty() ? 0 : canvasHeight_; }

int32_t TGIFImage::ActiveWidth() {
    if (IsEmpty() || activeFrame_ < 0 || activeFrame_ >= FrameCount()) return 0;
    return FrameAt(activeFrame_)->Picture()->Width();
}

int32_t TGIFImage::ActiveHeight() {
    if (IsEmpty() || activeFrame_ < 0 || activeFrame_ >= FrameCount()) return 0;
    return FrameAt(activeFrame_)->Picture()->Height();
}

// The size builds the active picture, a cache of the encoded data, so it is a const query.
int TGIFImage::Width() const { return const_cast<TGIFImage*>(this)->ActiveWidth(); }
int TGIFImage::Height() const { return const_cast<TGIFImage*>(this)->ActiveHeight(); }

bool TGIFImage::IsEmpty() const {
    if (frameList_.empty()) return true;
    const TGIFFrame* frame = FrameAt(std::max(activeFrame_, 0));
    if (frame->PictureIfBuilt() != nullptr) return false;
    const std::optional<TMemoryStream>& data = frame->SharedItem()->EncodedData;
    return !data || data->Size() == 0;
}

bool TGIFImage::HasTransparency() const {
    if (!Transparent()) return false;
    return std::any_of(frameList_.begin(), frameList_.end(),
                       [](const auto& frame) { return frame->TransparentColor() != clNone; });
}

bool TGIFImage::SharesDataWith(const TGraphic* other) const {
    const auto* image = dynamic_cast<const TGIFImage*>(other);
    return image != nullptr && image->sharedHeader_ == sharedHeader_;
}

void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation(gif_messages::kCannotResize.Text); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation(gif_messages::kCannotResize.Text); }

void TGIFImage::RecomputeCanvasSize() {
    int32_t width = 0;
    int32_t height = 0;
    for (const auto& frame : frameList_) {
        if (!frame) continue;
        width = std::max(width, frame->PictureWidth() + frame->Origin().X);
        height = std::max(height, frame->PictureHeight() + frame->Origin().Y);
    }
    canvasWidth_ = static_cast<uint16_t>(width);
    canvasHeight_ = static_cast<uint16_t>(height);
}

int32_t TGIFImage::AppendFrame(TGraphic* graphic) {
    frameList_.push_back(std::make_unique<TGIFFrame>(this));
    activeFrame_ = FrameCount() - 1;
    frameList_.back()->AssignFrom(graphic);
    if (versionTag_ == GifVersionNone) versionTag_ = Gif87a;
    if (FrameCount() > 1) versionTag_ = Gif89a;
    return activeFrame_;
}

void TGIFImage::AssignFrom(TPersistent* source) {
    if (source == this) return;
    if (source == nullptr) {
        ResetImage();
        NotifyChange();
    } else if (auto* image = dynamic_cast<TGIFImage*>(source)) {
        TSharedImage::ReleaseRef(sharedHeader_);
        sharedHeader_ = image->sharedHeader_;
        sharedHeader_->Retain();
        versionTag_ = image->versionTag_;
        backdropColor_ = image->backdropColor_;
        loopCount_ = image->loopCount_;
        isLooping_ = image->isLooping_;
        DropAllFrames();
        for (const auto& sourceFrame : image->frameList_) {
            auto frame = std::make_unique<TGIFFrame>(this);
            frame->AssignFrom(sourceFrame.get());
            frame->SetHasLocalPalette(sourceFrame->HasLocalPalette());
            frameList_.push_back(std::move(frame));
        }
        canvasWidth_ = image->canvasWidth_;
        canvasHeight_ = image->canvasHeight_;
        activeFrame_ = image->activeFrame_;
        NotifyChange();
    } else if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
        // The reset frees this image's frames and may free the header of the source's owner
        // (when that is this image): an own frame is taken out of the list first and the
        // owner's header held, so that both outlive the copy.
        const std::unique_ptr<TGIFFrame> ownFrame = TakeOwnFrame(frame);
        TGIFData* const from =
            frame->OwnerImage() != nullptr ? frame->OwnerImage()->SharedHeader() : nullptr;
        const TSharedRef holdFrom(from);
        ResetImage();
        if (from != nullptr) {
            sharedHeader_->PixelAspect = from->PixelAspect;
            sharedHeader_->ColorDepth = from->ColorDepth;
            sharedHeader_->ColorResolution = from->ColorResolution;
            sharedHeader_->GlobalPalette = from->GlobalPalette;
        }
        frameList_.push_back(std::make_unique<TGIFFrame>(this));
        activeFrame_ = FrameCount() - 1;
        frameList_.back()->AssignFrom(frame);
        if (versionTag_ == GifVersionNone) versionTag_ = Gif87a;
        NotifyChange();
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        // A picture of one of this image's frames dies with the reset: copy it first.
        std::unique_ptr<TBitmap> ownPicture;
        if (OwnsPicture(bitmap)) {
            ownPicture = std::make_unique<TBitmap>();
            ownPicture->AssignFrom(bitmap);
            bitmap = ownPicture.get();
        }
        ResetImage();
        AppendFrame(bitmap);
        NotifyChange();
    } else {
        TGraphic::AssignFrom(source);
    }
}

std::unique_ptr<TGIFFrame> TGIFImage::TakeOwnFrame(const TGIFFrame* frame) {
    const auto found = std::find_if(frameList_.begin(), frameList_.end(),
                                    [frame](const auto& own) { return own.get() == frame; });
    if (found == frameList_.end()) return nullptr;
    std::unique_ptr<TGIFFrame> taken = std::move(*found);
    frameList_.erase(found);
    return taken;
}

bool TGIFImage::OwnsPicture(const TBitmap* bitmap) const {
    return std::any_of(frameList_.begin(), frameList_.end(), [bitmap](const auto& frame) {
        return frame && frame->PictureIfBuilt() == bitmap;
    });
}

void TGIFImage::AssignInto(TPersistent* destination) {
    if (auto* image = dynamic_cast<TGIFImage*>(destination)) {
        image->AssignFrom(this);
        return;
    }
    auto* graphic = dynamic_cast<TGraphic*>(destination);
    if (graphic == nullptr) ThrowAssignError(this, destination);
    if (IsEmpty()) {
        graphic->AssignFrom(nullptr);
    } else if (activeFrame_ >= 0) {
        FrameAt(activeFrame_)->AssignInto(graphic);
    } else {
        graphic->AssignFrom(ActivePicture());
    }
}
