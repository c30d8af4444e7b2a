#pragma once
// TBitmap: a graphic holding one bitmap object, with a canvas that draws on it.
//
// A new bitmap is empty. Setting a size makes display-format pixels (monochrome ones when
// Monochrome is on); loading a bitmap file image makes a device-independent bitmap that keeps
// its colour table, and ConvertToDeviceDependent turns it into display-format pixels (a
// monochrome bitmap stays as it is).

#include <memory>

#include "platform/base/stream.h"
#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/graphics.h"
#include "platform/gfx/palette.h"

enum TBitmapHandleType { bmDIB, bmDDB };
// tmAuto: the transparent colour is the bottom-left pixel's; tmFixed: the one that was set.
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    ANIMPAD_CLASS_NAME(TBitmap)

    TBitmap();
    ~TBitmap() override;

    bool Empty() const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Resizing keeps the pixels where old and new size overlap; new pixels are white.
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    void SetSize(int width, int height);

    // One bit per pixel (monochrome or a 1-bit device-independent bitmap).
    bool Monochrome() const;
    // Converts to monochrome (white pixels become 1, all others 0) or to the display format.
    void SetMonochrome(bool value);

    // Replaces the content with the bitmap file image that starts at the stream's position
    // (reading to its end); fails with EInvalidGraphicOperation for a malformed image, leaving
    // the bitmap unchanged.
    void LoadFromStream(TStream& stream);

    TBitmapHandleType HandleType() const { return handleType_; }
    void ConvertToDeviceDependent();
    PixelFormat Format() const;

    // The bitmap object (null while empty). Drawing on it directly bypasses the notifications.
    HBITMAP Handle() const { return handle_; }

    HPALETTE Palette() override { return palette_; }
    void SetPalette(HPALETTE palette);

    TColor TransparentColor() const;
    // Also switches the mode to tmFixed.
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode);

    // From another TBitmap: a copy of its pixels, palette and settings; from null: empty.
    void AssignFrom(TPersistent* source) override;

    // The canvas drawing on this bitmap; it lives as long as the bitmap.
    TCanvas* Canvas();

    // Draws into rect (stretched); in transparent mode pixels of TransparentColor are left out.
    void Draw(TCanvas& canvas, const TRect& rect) override;

private:
    class BitmapCanvas;
    friend class BitmapCanvas;

    void ReplaceHandle(HBITMAP handle);
    void Resize(int width, int height);
    void CanvasChanging();

    std::unique_ptr<BitmapCanvas> canvas_;
    HBITMAP handle_;
    HPALETTE palette_;
    int width_ = 0;
    int height_ = 0;
    bool monochrome_ = false;
    TBitmapHandleType handleType_ = bmDDB;
    TColor transparentColor_ = clDefault;
    TTransparentMode transparentMode_ = tmAuto;
};
