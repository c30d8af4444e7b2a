#pragma once
// One frame of a GIF image: where it lies on the logical screen, how it is shown, its encoded
// data (shared with copies) and, once somebody asks for it, its decoded picture.

#include <cstdint>
#include <memory>

#include "gif/gif_extension.h"
#include "gif/gif_shared.h"
#include "gif/gif_types.h"
#include "platform/base/object.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"

class TBitmap;
class TGIFImage;

class TGIFFrame : public TPersistent {
public:
    ANIMPAD_CLASS_NAME(TGIFFrame)

    explicit TGIFFrame(TGIFImage* owner);
    ~TGIFFrame() override;

    // Gives the frame fresh encoded data and default settings; the picture and the extensions
    // stay as they are.
    void ResetFrame();

    TGIFImage* OwnerImage() const { return ownerImage_; }
    TGIFItem* SharedItem() const { return sharedItem_; }

    // The decoded bitmap, built from the encoded data when it is missing or empty.
    TBitmap* Picture();
    // The picture if it exists, without building it.
    TBitmap* PictureIfBuilt() const { return picture_.get(); }
    // Replaces the picture (null drops it); the encoded data stays as it is.
    void SetPicture(std::unique_ptr<TBitmap> picture);
    // 0 without a picture and without encoded data; else the picture's size (built if need be).
    int32_t PictureWidth();
    int32_t PictureHeight();

    TExtensionList* ExtensionList() { return hasExtensions_ ? &extensions_ : nullptr; }
    const TExtensionList* ExtensionList() const { return hasExtensions_ ? &extensions_ : nullptr; }
    void SetExtensionList(TOptionalExtensionList list);
    // Appends an extension (the list is made when absent).
    void AppendExtension(std::unique_ptr<TExtension> extension);

    // The comment lines: those of the last comment extension, made when create is true.
    TStringList* FrameComment(bool create);
    void SetFrameComment(const TStringList& lines);

    TPoint Origin() const { return origin_; }
    void SetOrigin(TPoint origin) { origin_ = origin; }
    bool IsInterlaced() const { return isInterlaced_; }
    void SetIsInterlaced(bool value) { isInterlaced_ = value; }
    bool DataCorrupted() const { return dataCorrupted_; }
    void SetDataCorrupted(bool value) { dataCorrupted_ = value; }
    bool IsGrayscale() const { return isGrayscale_; }
    TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor color) { transparentColor_ = color; }
    uint16_t DelayMs() const { return delayMs_; }
    void SetDelayMs(uint16_t value) { delayMs_ = value; }
    uint8_t Disposal() const { return disposal_; }
    void SetDisposal(uint8_t value) { disposal_ = value; }
    bool HasLocalPalette() const { return hasLocalPalette_; }
    void SetHasLocalPalette(bool value) { hasLocalPalette_ = value; }

    // From null (reset), another frame (sharing its data), a GIF image (its active frame) or an
    // empty graphic; then the owner's canvas size is recomputed.
    void AssignFrom(TPersistent* source) override;
    // Into a frame or image (their AssignFrom), or into another graphic (this frame's picture).
    void AssignInto(TPersistent* destination) override;

private:
    void CopyFromFrame(const TGIFFrame& source);

    // Frees every extension, front to back, and then the list.
    void DropExtensions();

    TGIFImage* ownerImage_;
    std::unique_ptr<TBitmap> picture_;
    TGIFItem* sharedItem_ = nullptr;
    // The list, or none when hasExtensions_ is false; a vector and a flag rather than an
    // optional vector, which GCC 14 takes for uninitialised when the frame sets its list.
    TExtensionList extensions_;
    bool hasExtensions_ = false;
    TPoint origin_;
    bool isInterlaced_ = false;
    bool dataCorrupted_ = false;
    bool isGrayscale_ = false;
    TColor transparentColor_ = clNone;
    uint16_t delayMs_ = 0;
    uint8_t disposal_ = 0;
    bool hasLocalPalette_ = false;
};
