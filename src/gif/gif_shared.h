#pragma once
// Data shared by reference counting between copies of an image: the image-wide header
// (TGIFData) and each frame's encoded data (TGIFItem). One image and its copies are used by one
// thread at a time, so the holder count is a plain counter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/gif_types.h"
#include "platform/base/object.h"
#include "platform/base/stream.h"
#include "platform/gfx/geometry.h"

using TStringList = std::vector<std::string>;

class TSharedImage : public TObject {
public:
    ANIMPAD_CLASS_NAME(TSharedImage)

    // 0 in a new object; whoever creates one retains it at once.
    int32_t HolderCount() const { return holderCount_; }
    void Retain() { ++holderCount_; }
    // Removes one holder of image (nothing for null); the last one discards the content and
    // frees the object.
    static void ReleaseRef(TSharedImage* image);

protected:
    TSharedImage() = default;
    ~TSharedImage() override = default;
    virtual void DiscardContent() = 0;

private:
    int32_t holderCount_ = 0;
};

// One more holder of a shared object for as long as this lives (nothing for null).
class TSharedRef {
public:
    explicit TSharedRef(TSharedImage* shared) : shared_(shared) {
        if (shared_ != nullptr) shared_->Retain();
    }
    ~TSharedRef() { TSharedImage::ReleaseRef(shared_); }
    TSharedRef(const TSharedRef&) = delete;
    TSharedRef& operator=(const TSharedRef&) = delete;

private:
    TSharedImage* shared_;
};

// Creates a shared object with its first holder. Every member has its own initialiser: `new T()`
// would clear the whole object before them, colour tables included.
template <typename T>
T* NewRetained() {
    T* shared = new T;
    shared->Retain();
    return shared;
}

// The header of one image and all its copies.
class TGIFData final : public TSharedImage {
public:
    ANIMPAD_CLASS_NAME(TGIFData)

    TStringList CommentLines;     // one line per data sub-block of the image's comment
    uint8_t PixelAspect = 0;      // stored, never interpreted
    uint8_t ColorDepth = 0;       // 1..8: bits of the global table (set even without a table)
    uint8_t ColorResolution = 0;  // 1..8
    GifPalette GlobalPalette;

protected:
    void DiscardContent() override { CommentLines.clear(); }
};

// The encoded data of one frame and all its copies.
class TGIFItem final : public TSharedImage {
public:
    ANIMPAD_CLASS_NAME(TGIFItem)

    // The minimum code size byte, then the frame's sub-blocks with their length bytes as in the
    // file, up to and including the terminator when the file has one; nullopt when there is none.
    // Held in the item itself: one block less to make and free per frame.
    std::optional<TMemoryStream> EncodedData;
    TSize FrameSize;              // cx = width, cy = height
    uint8_t DescriptorFlags = 0;  // the image descriptor's packed byte
    uint8_t ColorDepth = 0;       // bits of the frame's colour table, 0 until one is set
    GifPalette FramePalette;      // the frame's own table or a copy of the global one

protected:
    void DiscardContent() override {
        if (EncodedData) EncodedData->Clear();
    }
};
