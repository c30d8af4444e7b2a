#pragma once
// Device contexts: where drawing goes (a bitmap selected into a memory context, a window
// surface, or the screen, which only describes the display format) and the drawing state that
// goes with it.
//
// Coordinates passed to these functions are logical: the viewport origin is added to get a
// place on the surface, and that is multiplied by the scale of the pixels drawn on (a window
// surface's display scale, or the scale a bitmap was made at) to get device pixels. Fills,
// lines, frames and single pixels cover whole scale x scale blocks; text is rasterised at the
// device's resolution; a block transfer maps its logical rectangles through each context's own
// scale and samples the nearest source pixel, so a picture of scale 1 is enlarged into blocks
// and one of the destination's scale is copied pixel for pixel. Reading a logical pixel of a
// scaled context (GetPixel, a transfer to a context of lower scale) takes the device pixel that
// nearest-neighbour sampling picks: the one at the centre of its block. At scale 1 all of this
// is one device pixel per logical pixel.
//
// Every drawing function clips to the clip rectangle and the surface. A null HDC is accepted
// everywhere and makes a call fail (false, 0, null or CLR_INVALID) without effect. A context is
// used by one thread at a time; window contexts lock their surface per operation.

#include <cstdint>

#include "platform/gfx/bitmap_data.h"
#include "platform/gfx/color.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/palette.h"

class DeviceContext;
using HDC = DeviceContext*;
class WindowSurface;

// Stretch modes. Every mode samples the nearest source pixel, as COLORONCOLOR does.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// The only mapping mode: one logical unit is one pixel, y grows downwards.
inline constexpr int MM_TEXT = 1;

// Results of clipping calls.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;

// GetPixel's answer outside the drawable area, SetPixel's on failure.
inline constexpr TColor CLR_INVALID = static_cast<TColor>(0xFFFFFFFF);

// A window context on surface (any thread), or with a null surface the screen's context, which
// only tells the display format (for CreateCompatibleBitmap and CreateCompatibleDC).
HDC GetDC(WindowSurface* surface);
// Releases a context from GetDC; for a window context this marks what it drew for presenting.
// Returns 1 when released, 0 when dc was not a context of surface.
int ReleaseDC(WindowSurface* surface, HDC dc);

// GetDC for the scope.
class WindowDC {
public:
    explicit WindowDC(WindowSurface* surface) : surface_(surface), dc_(GetDC(surface)) {}
    ~WindowDC() { ReleaseDC(surface_, dc_); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    WindowSurface* surface_;
    HDC dc_;
};

// Memory contexts. A new one is compatible with dc (with the screen when dc is null): it holds
// a 1 x 1 monochrome bitmap of its own, at dc's scale, until another bitmap is selected. A
// memory context draws at the scale of the bitmap selected into it.
HDC CreateCompatibleDC(HDC dc);
// Deletes a memory or screen context; a window context is released with ReleaseDC instead.
bool DeleteDC(HDC dc);

// Selects a bitmap into a memory context and returns the one it replaces; null (no change) for
// a null bitmap or a context that is not a memory context.
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
HBITMAP GetCurrentBitmap(HDC dc);

// A bitmap in the format and at the scale of what dc draws on: monochrome when dc holds a
// monochrome bitmap (a fresh memory context does), else the 32-bit display format; width x
// height logical pixels, each a block of dc's scale. Sizes as for CreateBitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Logical size of the surface the context draws on (0 x 0 for the screen context).
TSize GetDCSurfaceSize(HDC dc);
// Device pixels per logical unit of what the context draws on (1 for the screen context and a
// null dc).
int GetDCScale(HDC dc);

// Viewport origin: where logical (0, 0) lies on the device.
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* previous = nullptr);
bool OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* previous = nullptr);

// Narrows the clip rectangle to the given logical rectangle (taken at the current origin).
// Returns NULLREGION when nothing is left, SIMPLEREGION otherwise, RGN_ERROR for a null dc.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
// Removes the clip rectangle: the whole surface is drawable again.
int RemoveClipRect(HDC dc);
// The drawable part (clip rectangle within the surface) in logical coordinates.
int GetClipBox(HDC dc, TRect* box);

// Pushes the state (origin, clip, colours, modes, palette and selected bitmap); returns the new
// depth (1 for the first), or 0 on failure.
int SaveDC(HDC dc);
// Pops back to the given depth; a negative level counts back from the top (-1 = latest).
bool RestoreDC(HDC dc, int level);

// Colours of the context. New contexts draw black text on white, with a white brush.
TColor SetTextColor(HDC dc, TColor color);
TColor GetTextColor(HDC dc);
TColor SetBkColor(HDC dc, TColor color);
TColor GetBkColor(HDC dc);
TColor SetDCBrushColor(HDC dc, TColor color);

// Returns the previous mode, 0 for an unknown mode or a null dc.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);

// Palettes have no effect on 32-bit drawing; selecting returns the previous palette and
// realising maps no entry (returns 0).
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
unsigned RealizePalette(HDC dc);

// The colour the context can show closest to color: the resolved colour itself in the display
// format, black or white on a monochrome surface, the nearest table entry on an indexed one.
TColor GetNearestColor(HDC dc, TColor color);

TColor GetPixel(HDC dc, int x, int y);
// Sets a pixel and returns the colour actually set.
TColor SetPixel(HDC dc, int x, int y, TColor color);

// Fills a rectangle (its right and bottom edges excluded) with a colour.
bool FillRect(HDC dc, const TRect& rect, TColor color);
// Draws the 1-pixel border just inside a rectangle.
bool FrameRect(HDC dc, const TRect& rect, TColor color);
// Draws a 1-pixel line from (x1, y1) up to but not including (x2, y2).
bool DrawLine(HDC dc, int x1, int y1, int x2, int y2, TColor color);

// A memory context deleted at the end of the scope.
class ScopedMemoryDC {
public:
    explicit ScopedMemoryDC(HDC compatibleWith = nullptr);
    ~ScopedMemoryDC();
    ScopedMemoryDC(const ScopedMemoryDC&) = delete;
    ScopedMemoryDC& operator=(const ScopedMemoryDC&) = delete;

    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    HDC dc_;
};

// Selects a bitmap for the scope and selects back what it replaced.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HBITMAP bitmap);
    ~ScopedSelectObject();
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HBITMAP previous_;
};

// Selects a palette for the scope (realising it) and selects back what it replaced, with the
// same foreground or background choice.
class ScopedSelectPalette {
public:
    ScopedSelectPalette(HDC dc, HPALETTE palette, bool forceBackground);
    ~ScopedSelectPalette();
    ScopedSelectPalette(const ScopedSelectPalette&) = delete;
    ScopedSelectPalette& operator=(const ScopedSelectPalette&) = delete;

private:
    HDC dc_;
    HPALETTE previous_;
    bool forceBackground_;
};

// Saves the context's state for the scope.
class ScopedSaveDC {
public:
    explicit ScopedSaveDC(HDC dc) : dc_(dc), level_(SaveDC(dc)) {}
    ~ScopedSaveDC() {
        if (level_ > 0) RestoreDC(dc_, level_);
    }
    ScopedSaveDC(const ScopedSaveDC&) = delete;
    ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;

private:
    HDC dc_;
    int level_;
};
