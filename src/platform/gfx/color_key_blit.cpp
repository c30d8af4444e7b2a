#include "platform/gfx/color_key_blit.h"

#include <optional>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/canvas.h"

namespace {

// Keeps the bitmap's canvas locked and its about-to-change notification detached for the scope,
// so that reading from the bitmap does not count as drawing on it. The handler is copied only
// once the lock is held (members are built in declaration order): another thread may replace it
// under the lock until then, and restoring a copy taken earlier would undo that.
class QuietCanvasLock {
public:
    explicit QuietCanvasLock(TCanvas& canvas)
        : canvas_(canvas), lock_(canvas), onChanging_(canvas.OnChanging()) {
        canvas_.SetOnChanging(nullptr);
    }
    // Restores the handler while the lock is still held (lock_ is destroyed last).
    ~QuietCanvasLock() { canvas_.SetOnChanging(std::move(onChanging_)); }
    QuietCanvasLock(const QuietCanvasLock&) = delete;
    QuietCanvasLock& operator=(const QuietCanvasLock&) = delete;

private:
    TCanvas& canvas_;
    TCanvasLock lock_;
    TNotifyEvent onChanging_;
};

// Sets a context's background colour for the scope.
class ScopedBkColor {
public:
    ScopedBkColor(HDC dc, TColor color) : dc_(dc), previous_(SetBkColor(dc, color)) {}
    ~ScopedBkColor() { SetBkColor(dc_, previous_); }
    ScopedBkColor(const ScopedBkColor&) = delete;
    ScopedBkColor& operator=(const ScopedBkColor&) = delete;

private:
    HDC dc_;
    TColor previous_;
};

}  // namespace

void ColorKeyStretchBitmapRect(TCanvas& canvas, int x, int y, int width, int height,
                               const TRect& source, TBitmap& bitmap, TColor key) {
    ColorKeyStretchBitmap(canvas, bitmap, key, x, y, width, height, source.Left, source.Top,
                          source.Right - source.Left, source.Bottom - source.Top);
}

void ColorKeyStretchBitmap(TCanvas& canvas, TBitmap& bitmap, TColor key, int x, int y, int width,
                           int height, int sourceX, int sourceY, int sourceWidth,
                           int sourceHeight) {
    if (width < 1) width = bitmap.Width();
    if (height < 1) height = bitmap.Height();
    if (sourceWidth < 1 || sourceHeight < 1) {
        sourceX = 0;
        sourceY = 0;
        sourceWidth = bitmap.Width();
        sourceHeight = bitmap.Height();
    }
    const bool monochrome = bitmap.Monochrome();
    if (!monochrome) SetStretchBltMode(canvas.Handle(), COLORONCOLOR);

    TCanvas& bitmapCanvas = *bitmap.Canvas();
    QuietCanvasLock quiet(bitmapCanvas);
    if (key == clNone) {
        StretchBlt(canvas.Handle(), x, y, width, height, bitmapCanvas.Handle(), sourceX, sourceY,
                   sourceWidth, sourceHeight, canvas.CopyMode());
        return;
    }
    if (key == clDefault) key = bitmapCanvas.Pixel(0, bitmap.Height() - 1);
    key = monochrome ? clWhite : ColorToRGB(key);
    ColorKeyStretchBlt(canvas.Handle(), x, y, width, height, bitmapCanvas.Handle(), sourceX,
                       sourceY, sourceWidth, sourceHeight, bitmap.Palette(), key);
}

void ColorKeyStretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sourceX,
                        int sourceY, int sourceWidth, int sourceHeight, const HPALETTE& palette,
                        TColor key) {
    // Declared in this order so that the scope ends by selecting the palettes back, then the
    // original bitmaps, then dropping the bitmaps and the contexts.
    ScopedMemoryDC maskDC(dest), inverseMaskDC(dest), workDC(dest), copyDC(dest);
    HBITMAP mask = CreateBitmap(sourceWidth, sourceHeight, 1, 1);
    HBITMAP inverseMask = CreateBitmap(sourceWidth, sourceHeight, 1, 1);
    HBITMAP work = CreateCompatibleBitmap(dest, width, height);
    HBITMAP copy = CreateCompatibleBitmap(dest, sourceWidth, sourceHeight);
    ScopedSelectObject maskSelection(maskDC, mask),
        inverseMaskSelection(inverseMaskDC, inverseMask), workSelection(workDC, work),
        copySelection(copyDC, copy);

    std::optional<ScopedSelectPalette> destPalette, copyPalette, maskPalette, workPalette;
    if (palette) {
        destPalette.emplace(dest, palette, true);
        copyPalette.emplace(copyDC, palette, false);
        maskPalette.emplace(maskDC, palette, false);
        workPalette.emplace(workDC, palette, true);
    }
    SetMapMode(src, GetMapMode(dest));
    SetMapMode(copyDC, GetMapMode(dest));

    BitBlt(copyDC, 0, 0, sourceWidth, sourceHeight, src, sourceX, sourceY, SRCCOPY);
    {
        // Pixels of the key colour become 1 in the mask, all others 0.
        ScopedBkColor keyAsBackground(copyDC, PaletteRelative(key));
        BitBlt(maskDC, 0, 0, sourceWidth, sourceHeight, copyDC, 0, 0, SRCCOPY);
    }
    BitBlt(inverseMaskDC, 0, 0, sourceWidth, sourceHeight, maskDC, 0, 0, NOTSRCCOPY);
    // Under the target: keep the background where the key is, black elsewhere ...
    BitBlt(workDC, 0, 0, width, height, dest, x, y, SRCCOPY);
    StretchBlt(workDC, 0, 0, width, height, maskDC, 0, 0, sourceWidth, sourceHeight, SRCAND);
    // ... black out the key pixels of the source, and merge the rest in.
    BitBlt(copyDC, 0, 0, sourceWidth, sourceHeight, inverseMaskDC, 0, 0, SRCAND);
    StretchBlt(workDC, 0, 0, width, height, copyDC, 0, 0, sourceWidth, sourceHeight, SRCPAINT);
    BitBlt(dest, x, y, width, height, workDC, 0, 0, SRCCOPY);
}
