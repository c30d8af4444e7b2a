#include "platform/gfx/bitmap.h"

#include <cstring>
#include <new>
#include <optional>

#include "platform/base/exceptions.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/bmp_file.h"
#include "platform/gfx/dc_internal.h"

// The canvas of a bitmap: a memory context, made on first use, that always has the bitmap's
// current pixels selected.
class TBitmap::BitmapCanvas final : public TCanvas {
public:
    explicit BitmapCanvas(TBitmap& owner) : owner_(owner) {}
    ~BitmapCanvas() override {
        SetHandle(nullptr);
        DeleteDC(dc_);
    }

    // Puts the bitmap's current pixels (or, while it is empty, a 1 x 1 stand-in) in the context.
    void Reselect() {
        if (dc_ != nullptr) {
            SelectObject(dc_, owner_.handle_ != nullptr ? owner_.handle_ : CreateBitmap(1, 1));
        }
    }

protected:
    void CreateHandle() override {
        dc_ = CreateCompatibleDC(nullptr);
        Reselect();
        SetHandle(dc_);
    }

private:
    TBitmap& owner_;
    HDC dc_ = nullptr;
};

namespace {

HBITMAP CloneBitmap(const GdiBitmap& bitmap) {
    HBITMAP copy = CreateFormatBitmap(bitmap.Format(), bitmap.Width(), bitmap.Height(),
                                      {bitmap.ColorTable().begin(), bitmap.ColorTable().end()});
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::memcpy(copy->Row(y), bitmap.Row(y), static_cast<size_t>(bitmap.Stride()));
    }
    return copy;
}

// A bitmap of the given format and size, white, with the pixels of old where both overlap.
HBITMAP ResizedBitmap(PixelFormat format, std::vector<uint32_t> colorTable, int width, int height,
                      const GdiBitmap* old) {
    HBITMAP bitmap = CreateFormatBitmap(format, width, height, std::move(colorTable));
    PixelView view = bitmap->View();
    const uint32_t white = NearestValue(view, 0xFFFFFF);
    for (int x = 0; x < width; ++x) WriteValue(format, view.Row(0), x, white);
    for (int y = 1; y < height; ++y)
        std::memcpy(view.Row(y), view.Row(0), static_cast<size_t>(view.stride));
    if (old == nullptr) return bitmap;
    const int keptWidth = std::min(width, old->Width());
    const int keptHeight = std::min(height, old->Height());
    const int bits = BitsPerPixel(format);
    for (int y = 0; y < keptHeight; ++y) {
        if (bits >= 8) {
            std::memcpy(view.Row(y), old->Row(y), static_cast<size_t>(keptWidth) * bits / 8);
        } else {
            for (int x = 0; x < keptWidth; ++x) {
                WriteValue(format, view.Row(y), x, ReadValue(format, old->Row(y), x));
            }
        }
    }
    return bitmap;
}

// The bitmap's pixels in another format, converted by a block transfer (colour to monochrome:
// white gives 1; monochrome to colour: 0 black, 1 white).
HBITMAP ConvertedBitmap(const HBITMAP& bitmap, PixelFormat format) {
    HBITMAP converted = CreateFormatBitmap(format, bitmap->Width(), bitmap->Height());
    ScopedMemoryDC source;
    ScopedMemoryDC target;
    ScopedSelectObject selectSource(source, bitmap);
    ScopedSelectObject selectTarget(target, converted);
    BitBlt(target, 0, 0, bitmap->Width(), bitmap->Height(), source, 0, 0, SRCCOPY);
    return converted;
}

}  // namespace

TBitmap::TBitmap() : canvas_(std::make_unique<BitmapCanvas>(*this)) {
    canvas_->SetOnChanging([this](TObject*) { CanvasChanging(); });
    canvas_->SetOnChange([this](TObject*) { NotifyChange(); });
}

TBitmap::~TBitmap() = default;

TCanvas* TBitmap::Canvas() { return canvas_.get(); }

bool TBitmap::Empty() const { return handle_ == nullptr; }

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }
void TBitmap::SetSize(int width, int height) { Resize(width, height); }

void TBitmap::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    HBITMAP resized;
    if (width > 0 && height > 0) {
        const GdiBitmap* old = handle_.get();
        const PixelFormat format = old != nullptr ? old->Format()
                                   : monochrome_  ? PixelFormat::Monochrome
                                                  : PixelFormat::Rgb32;
        std::vector<uint32_t> table;
        if (old != nullptr) table.assign(old->ColorTable().begin(), old->ColorTable().end());
        resized = ResizedBitmap(format, std::move(table), width, height, old);
    }
    if (resized == nullptr || handle_ == nullptr) handleType_ = bmDDB;
    width_ = width;
    height_ = height;
    ReplaceHandle(std::move(resized));
    NotifyChange();
}

bool TBitmap::Monochrome() const {
    return handle_ != nullptr ? handle_->IsMonochrome() : monochrome_;
}

void TBitmap::SetMonochrome(bool value) {
    if (value == Monochrome()) return;
    if (handle_ != nullptr) {
        ReplaceHandle(
            ConvertedBitmap(handle_, value ? PixelFormat::Monochrome : PixelFormat::Rgb32));
        handleType_ = bmDDB;
    }
    monochrome_ = value;
    NotifyChange();
}

PixelFormat TBitmap::Format() const {
    if (handle_ != nullptr) return handle_->Format();
    return monochrome_ ? PixelFormat::Monochrome : PixelFormat::Rgb32;
}

void TBitmap::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t remaining = std::max<int64_t>(stream.Size() - start, 0);
    std::span<const uint8_t> bytes;
    std::vector<uint8_t> copy;
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        bytes =
            memory->Bytes().subspan(static_cast<size_t>(std::min<int64_t>(start, memory->Size())));
    } else {
        if (remaining > kMaxBitmapBytes) throw EOutOfMemory(messages::kOutOfMemory);
        copy.resize(static_cast<size_t>(remaining));
        copy.resize(stream.Read(copy.data(), copy.size()));
        bytes = copy;
    }
    stream.SetPosition(start + static_cast<int64_t>(bytes.size()));

    BitmapFileImage image = ReadBitmapFileImage(bytes);
    width_ = image.bitmap->Width();
    height_ = image.bitmap->Height();
    monochrome_ = image.bitmap->IsMonochrome();
    handleType_ = bmDIB;
    palette_ = std::move(image.palette);
    ReplaceHandle(width_ > 0 && height_ > 0 ? std::move(image.bitmap) : nullptr);
    SetPaletteModified(palette_ != nullptr);
    NotifyChange();
}

void TBitmap::ConvertToDeviceDependent() {
    if (handleType_ == bmDDB) return;
    // One bit per pixel stays as loaded: its colour table may hold any two colours, which the
    // monochrome display format could not keep.
    if (handle_ != nullptr && handle_->IsMonochrome()) return;
    if (handle_ != nullptr && handle_->Format() != PixelFormat::Rgb32) {
        ReplaceHandle(ConvertedBitmap(handle_, PixelFormat::Rgb32));
    }
    handleType_ = bmDDB;
    NotifyChange();
}

void TBitmap::SetPalette(HPALETTE palette) {
    if (palette == palette_) return;
    palette_ = std::move(palette);
    SetPaletteModified(true);
    NotifyChange();
}

TColor TBitmap::TransparentColor() const {
    TColor color;
    if (transparentColor_ != clDefault) {
        color = ColorToRGB(transparentColor_);
    } else if (handle_ == nullptr || handle_->IsMonochrome()) {
        color = clWhite;
    } else {
        // The bottom-left pixel decides.
        const PixelView view = handle_->View();
        color = ColorFromPixel(
            DisplayOfValue(view, ReadValue(view.format, view.Row(view.height - 1), 0)));
    }
    return PaletteRelative(color);
}

void TBitmap::SetTransparentColor(TColor color) {
    if (color == transparentColor_) return;
    transparentColor_ = color;
    transparentMode_ = color == clDefault ? tmAuto : tmFixed;
    NotifyChange();
}

void TBitmap::SetTransparentMode(TTransparentMode mode) {
    if (mode == transparentMode_) return;
    SetTransparentColor(mode == tmAuto ? clDefault : TransparentColor());
}

void TBitmap::AssignFrom(TPersistent* source) {
    if (source == this) return;
    if (source == nullptr) {
        palette_.reset();
        width_ = 0;
        height_ = 0;
        handleType_ = bmDDB;
        ReplaceHandle(nullptr);
        NotifyChange();
        return;
    }
    auto* other = dynamic_cast<TBitmap*>(source);
    if (other == nullptr) {
        TGraphic::AssignFrom(source);
        return;
    }
    HBITMAP pixels = other->handle_ != nullptr ? CloneBitmap(*other->handle_) : nullptr;
    width_ = other->width_;
    height_ = other->height_;
    monochrome_ = other->monochrome_;
    handleType_ = other->handleType_;
    palette_ = other->palette_;  // palettes never change once made, so sharing is safe
    transparentColor_ = other->transparentColor_;
    transparentMode_ = other->transparentMode_;
    StoreTransparent(other->Transparent());
    ReplaceHandle(std::move(pixels));
    SetPaletteModified(palette_ != nullptr);
    NotifyChange();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
    if (Empty()) return;
    std::optional<TCanvasLock> hold;
    if (LockedBitmapDrawEnabled()) hold.emplace(*canvas_);
    HDC target = canvas.Handle();
    HDC source = canvas_->Handle();
    ScopedSaveDC saved(target);
    if (palette_ != nullptr) {
        SelectPalette(target, palette_, true);
        RealizePalette(target);
    }
    // Monochrome pixels show black and white, whatever colours the target is set up with.
    SetTextColor(target, clBlack);
    SetBkColor(target, clWhite);
    SetStretchBltMode(target, COLORONCOLOR);
    if (Transparent()) {
        TransparentBlt(target, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0,
                       width_, height_, TransparentColor());
    } else {
        StretchBlt(target, rect.Left, rect.Top, rect.Width(), rect.Height(), source, 0, 0, width_,
                   height_, canvas.CopyMode());
    }
}

void TBitmap::ReplaceHandle(HBITMAP handle) {
    handle_ = std::move(handle);
    canvas_->Reselect();
}

void TBitmap::CanvasChanging() { MarkModified(); }
