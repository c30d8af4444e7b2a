#include "gif/gif_frame.h"

#include "gif/gif_image.h"
#include "platform/gfx/bitmap.h"

TGIFFrame::TGIFFrame(TGIFImage* owner) : ownerImage_(owner) { ResetFrame(); }

TGIFFrame::~TGIFFrame() {
    picture_.reset();
    DropExtensions();
    TSharedImage::ReleaseRef(sharedItem_);
}

void TGIFFrame::ResetFrame() {
    TSharedImage::ReleaseRef(sharedItem_);
    sharedItem_ = nullptr;
    sharedItem_ = NewRetained<TGIFItem>();
    isGrayscale_ = false;
    dataCorrupted_ = false;
    transparentColor_ = clNone;
    origin_ = TPoint{};
    isInterlaced_ = false;
    hasLocalPalette_ = false;
    delayMs_ = 0;
    disposal_ = 0;
}

void TGIFFrame::DropExtensions() {
    for (auto& extension : extensions_) extension.reset();
    extensions_.clear();
    hasExtensions_ = false;
}

void TGIFFrame::SetExtensionList(TOptionalExtensionList list) {
    DropExtensions();
    if (!list) return;
    extensions_.swap(*list);
    hasExtensions_ = true;
}

void TGIFFrame::AppendExtension(std::unique_ptr<TExtension> extension) {
    extensions_.push_back(std::move(extension));
    hasExtensions_ = true;
}

TStringList* TGIFFrame::FrameComment(bool create) {
    TExtension* comment = LastExtensionOfKind(ExtensionList(), ExtComment);
    if (comment == nullptr && create) {
        auto added = std::make_unique<TExtension>();
        added->Kind = ExtComment;
        comment = added.get();
        AppendExtension(std::move(added));
    }
    if (comment == nullptr) return nullptr;
    if (!comment->SubBlocks && create) comment->SubBlocks = std::make_unique<TStringList>();
    return comment->SubBlocks.get();
}

void TGIFFrame::SetFrameComment(const TStringList& lines) {
    // A copy first: lines may be this very comment.
    TStringList copy = lines;
    *FrameComment(true) = std::move(copy);
}

void TGIFFrame::SetPicture(std::unique_ptr<TBitmap> picture) { picture_ = std::move(picture); }

void TGIFFrame::CopyFromFrame(const TGIFFrame& source) {
    if (&source == this) return;
    TSharedImage::ReleaseRef(sharedItem_);
    sharedItem_ = source.sharedItem_;
    sharedItem_->Retain();
    // A frame taken into another image carries its colour table as its own.
    hasLocalPalette_ = source.ownerImage_ == ownerImage_ ? source.hasLocalPalette_ : true;
    origin_ = source.origin_;
    isInterlaced_ = source.isInterlaced_;
    if (source.picture_) {
        auto copy = std::make_unique<TBitmap>();
        copy->AssignFrom(source.picture_.get());
        SetPicture(std::move(copy));
    } else {
        SetPicture(nullptr);
    }
    transparentColor_ = source.transparentColor_;
    delayMs_ = source.delayMs_;
    disposal_ = source.disposal_;
    isGrayscale_ = source.isGrayscale_;
    dataCorrupted_ = source.dataCorrupted_;
    TStringList* comment = const_cast<TGIFFrame&>(source).FrameComment(false);
    if (comment != nullptr && !comment->empty()) SetFrameComment(*comment);
}

void TGIFFrame::AssignFrom(TPersistent* source) {
    auto reset = [this] {
        ResetFrame();
        SetPicture(nullptr);
    };
    if (source == nullptr) {
        reset();
    } else if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
        CopyFromFrame(*frame);
    } else if (auto* image = dynamic_cast<TGIFImage*>(source)) {
        if (image->FrameCount() == 0)
            reset();
        else
            CopyFromFrame(*image->FrameAt(image->ActiveFrame() < 0 ? 0 : image->ActiveFrame()));
    } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        // Only an empty picture can be taken over; turning pixels into GIF data is the encoder's.
        if (!graphic->Empty()) ThrowAssignError(source, this);
        reset();
    } else {
        TPersistent::AssignFrom(source);
    }
    if (ownerImage_ != nullptr) ownerImage_->RecomputeCanvasSize();
}

void TGIFFrame::AssignInto(TPersistent* destination) {
    if (dynamic_cast<TGIFFrame*>(destination) != nullptr ||
        dynamic_cast<TGIFImage*>(destination) != nullptr) {
        destination->AssignFrom(this);
        return;
    }
    auto* graphic = dynamic_cast<TGraphic*>(destination);
    if (graphic == nullptr) ThrowAssignError(this, destination);
    graphic->AssignFrom(Picture());
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    if (bitmap != nullptr && transparentColor_ != clNone) {
        bitmap->SetTransparentColor(
            GetNearestColor(bitmap->Canvas()->Handle(), ColorToRGB(transparentColor_)));
        bitmap->SetTransparent(true);
    }
}
