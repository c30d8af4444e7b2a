#include "gif/frame_picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "gif/gif_frame.h"
#include "gif/gif_image.h"
#include "gif/gif_messages.h"
#include "gif/lzw_decoder.h"
#include "platform/base/exceptions.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color_key_blit.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

std::atomic<int64_t> maxFramePixelBytes{kMaxBitmapBytes};

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The owner image's progress notification, for one decode. Without a listener there is no
// callback at all, so the decoder makes no report.
DecodeProgressCallback ProgressOf(TGIFImage* owner) {
    if (owner == nullptr || !owner->OnProgress()) return {};
    return [owner](DecodeStage stage, uint8_t percent, const std::string& message) {
        owner->FireProgress(static_cast<TProgressStage>(stage), percent, false, TRect{}, message);
    };
}

}  // namespace

int64_t MaxFramePixelBytes() { return maxFramePixelBytes.load(std::memory_order_relaxed); }
void SetMaxFramePixelBytes(int64_t bytes) {
    maxFramePixelBytes.store(bytes, std::memory_order_relaxed);
}

int DibBitsForDepth(uint8_t depth) {
    if (depth == 1) return 1;
    if (depth >= 2 && depth <= 4) return 4;
    if (depth >= 5 && depth <= 8) return 8;
    throw EInvalidGraphicOperation(gif_messages::kWrongColorCount.Text);
}

void FillDibColorTable(const GifPalette& palette, std::span<uint8_t, 1024> area) {
    std::fill(area.begin(), area.end(), uint8_t{128});
    int count = palette.EntryCount & 0xFF;
    if (count == 0) count = 256;
    for (int i = 0; i < count; ++i) {
        const GifPalette::Entry& entry = palette.Entries[static_cast<size_t>(i)];
        uint8_t* quad = area.data() + 4 * i;
        quad[0] = entry.Blue;
        quad[1] = entry.Green;
        quad[2] = entry.Red;
        quad[3] = 0;
    }
}

void BuildFrameDib(TGIFFrame& frame, TMemoryStream& stream) {
    TGIFItem& item = *frame.SharedItem();
    const int bits = DibBitsForDepth(item.ColorDepth);
    const int32_t width = item.FrameSize.cx;
    const int32_t height = item.FrameSize.cy;
    const int64_t stride = DibRowStride(width, bits);
    const int64_t imageSize = stride * std::max(height, 0);
    if (imageSize > MaxFramePixelBytes()) throw EOutOfMemory(messages::kOutOfMemory);
    const int colors = 1 << bits;
    const int pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * colors;

    stream.Clear();
    try {
        stream.SetSize(pixelOffset + imageSize);
    } catch (const EOutOfMemory&) {
        throw EOutOfMemory(messages::kOutOfMemory);
    }
    uint8_t* file = stream.Memory();
    file[0] = 'B';
    file[1] = 'M';
    PutLittleEndian(file + 2, static_cast<uint32_t>(pixelOffset + imageSize), 4);
    PutLittleEndian(file + 10, static_cast<uint32_t>(pixelOffset), 4);
    uint8_t* info = file + kFileHeaderSize;
    PutLittleEndian(info + 0, kInfoHeaderSize, 4);
    PutLittleEndian(info + 4, static_cast<uint32_t>(width), 4);
    PutLittleEndian(info + 8, static_cast<uint32_t>(height), 4);
    PutLittleEndian(info + 12, 1, 2);
    PutLittleEndian(info + 14, static_cast<uint32_t>(bits), 2);
    PutLittleEndian(info + 20, static_cast<uint32_t>(imageSize), 4);
    uint8_t table[1024];
    FillDibColorTable(item.FramePalette, table);
    std::memcpy(file + kFileHeaderSize + kInfoHeaderSize, table, static_cast<size_t>(4 * colors));

    // The decoder writes the rows straight into the file image, which SetSize zero-filled.
    TMemoryStream& data = *item.EncodedData;
    data.SetPosition(0);
    const LzwDecodeResult decoded =
        DecodeLzwImage(data, std::span<uint8_t>(file + pixelOffset, static_cast<size_t>(imageSize)),
                       {.Layout = {width, height, bits},
                        .Interlaced = frame.IsInterlaced(),
                        .Tolerant = LoadDamagedImages(),
                        .Depth = item.ColorDepth,
                        .Progress = ProgressOf(frame.OwnerImage())});
    frame.SetDataCorrupted(frame.DataCorrupted() || decoded.Corrupted);
    stream.SetPosition(0);
}

TBitmap* TGIFFrame::Picture() {
    if (picture_ && !picture_->Empty()) return picture_.get();
    picture_ = std::make_unique<TBitmap>();
    if (!sharedItem_->EncodedData) return picture_.get();
    TMemoryStream fileImage;
    BuildFrameDib(*this, fileImage);
    picture_->LoadFromStream(fileImage);
    if (!picture_->Monochrome()) picture_->ConvertToDeviceDependent();
    return picture_.get();
}

int32_t TGIFFrame::PictureWidth() {
    if (!picture_ && !sharedItem_->EncodedData) return 0;
    return Picture()->Width();
}

int32_t TGIFFrame::PictureHeight() {
    if (!picture_ && !sharedItem_->EncodedData) return 0;
    return Picture()->Height();
}

TBitmap* TGIFImage::ActivePicture() {
    if (FrameCount() > 0) {
        const int32_t index = activeFrame_ >= 0 && activeFrame_ < FrameCount() ? activeFrame_ : 0;
        return FrameAt(index)->Picture();
    }
    activeFrame_ = 0;
    TBitmap empty;
    AssignFrom(&empty);
    return FrameAt(activeFrame_)->Picture();
}

HPALETTE TGIFImage::Palette() {
    if (FrameCount() == 0) return nullptr;
    return ActivePicture()->Palette();
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (activeFrame_ < 0) return;
    DrawFramePicture(*FrameAt(activeFrame_), canvas, rect, HasTransparency());
}

void DrawFramePicture(TGIFFrame& frame, TCanvas& canvas, const TRect& rect, bool transparent) {
    TBitmap* picture = frame.Picture();
    if (transparent && frame.TransparentColor() != clNone) {
        ColorKeyStretchBitmapRect(canvas, rect.Left, rect.Top, rect.Width(), rect.Height(),
                                  Rect(0, 0, picture->Width(), picture->Height()), *picture,
                                  frame.TransparentColor());
    } else {
        canvas.StretchDraw(rect, picture);
    }
}
