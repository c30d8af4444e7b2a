#pragma once
// A drawing surface with state: a device context, brush, pen, font and copy mode, a recursive
// lock, and notifications before and after every drawing call.
//
// A plain TCanvas draws on a device context bound from outside (SetHandle: a control's canvas
// during a paint); subclasses make their own context on demand (a bitmap's canvas).

#include <cstdint>
#include <string>

#include "platform/base/object.h"
#include "platform/base/recursive_lock.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/color.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/events.h"
#include "platform/gfx/geometry.h"

class TGraphic;

namespace messages {
inline constexpr const char* kNoCanvasHandle = "Canvas does not allow drawing";
}  // namespace messages

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // a set of TFontStyle bits

class TCanvas : public TPersistent {
public:
    ANIMPAD_CLASS_NAME(TCanvas)

    TCanvas();
    ~TCanvas() override;

    // The canvas lock (recursive; waiting serves hand-overs on the UI thread).
    void Lock() { lock_.Enter(); }
    void Unlock() { lock_.Leave(); }
    bool TryLock() { return lock_.TryEnter(); }
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }
    // What a lock observer is told for this canvas's lock.
    const void* LockIdentity() const { return &lock_; }

    // The device context, made on demand; fails with EInvalidOperation "Canvas does not allow
    // drawing" when there is none to be had.
    HDC Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    // Binds the canvas to a context owned by somebody else; null unbinds it.
    void SetHandle(HDC dc);

    TColor BrushColor() const { return brushColor_; }
    void SetBrushColor(TColor color) { brushColor_ = color; }
    TColor PenColor() const { return penColor_; }
    void SetPenColor(TColor color) { penColor_ = color; }
    // The raster operation of Draw, StretchDraw and CopyRect; SRCCOPY at start.
    uint32_t CopyMode() const { return copyMode_; }
    void SetCopyMode(uint32_t rop) { copyMode_ = rop; }

    // The font. Family names the system lacks are substituted by fontconfig; the height is in
    // pixels (a negative height, the character-height convention, counts as its size too).
    const std::string& FontName() const { return fontName_; }
    void SetFontName(std::string name) { fontName_ = std::move(name); }
    int FontHeight() const { return fontHeight_; }
    void SetFontHeight(int pixels) { fontHeight_ = pixels; }
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color) { fontColor_ = color; }
    TFontStyles FontStyle() const { return fontStyle_; }
    void SetFontStyle(TFontStyles style) { fontStyle_ = style; }

    // Drawing; each call fires OnChanging before and OnChange after it draws.
    void FillRect(const TRect& rect);   // with the brush colour
    void FrameRect(const TRect& rect);  // 1-pixel border, brush colour
    void MoveTo(int x, int y);
    void LineTo(int x, int y);  // pen colour, end point excluded
    TPoint PenPos() const { return penPos_; }
    void StretchDraw(const TRect& rect, TGraphic* graphic);  // null or empty draws nothing
    void Draw(int x, int y, TGraphic* graphic);              // at the graphic's own size
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    // Text: glyphs only, the background is left as it is. (x, y) is the top-left of the text.
    TSize TextExtent(const std::string& text);
    void TextOut(int x, int y, const std::string& text);
    // As TextOut, clipped to rect.
    void TextRect(const TRect& rect, int x, int y, const std::string& text);

    // Detachable notifications around drawing calls.
    const TNotifyEvent& OnChanging() const { return onChanging_; }
    void SetOnChanging(TNotifyEvent handler) { onChanging_ = std::move(handler); }
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
    void FireChanging();
    void FireChange();

protected:
    // Called by Handle() when no context is bound; may bind one with SetHandle.
    virtual void CreateHandle() {}

private:
    void DrawText(const TRect* clip, int x, int y, const std::string& text);

    TRecursiveLock lock_;
    HDC handle_ = nullptr;
    TColor brushColor_ = clWhite;
    TColor penColor_ = clBlack;
    uint32_t copyMode_ = SRCCOPY;
    TPoint penPos_;
    std::string fontName_ = "Sans";
    int fontHeight_ = 13;
    TColor fontColor_ = clWindowText;
    TFontStyles fontStyle_ = 0;
    TNotifyEvent onChanging_;
    TNotifyEvent onChange_;
};

// Holds a canvas's lock for the scope.
class TCanvasLock {
public:
    explicit TCanvasLock(TCanvas& canvas) : canvas_(canvas) { canvas_.Lock(); }
    ~TCanvasLock() { canvas_.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    TCanvas& canvas_;
};
