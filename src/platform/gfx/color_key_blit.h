#pragma once
// Stretch drawing that leaves out the pixels of one key colour, by a monochrome mask and AND/OR
// block transfers.

#include "platform/gfx/color.h"
#include "platform/gfx/device_context.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/palette.h"

class TBitmap;
class TCanvas;

// Draws the source rectangle of bitmap into (x, y, width, height) of canvas, keyed on key.
void ColorKeyStretchBitmapRect(TCanvas& canvas, int x, int y, int width, int height,
                               const TRect& source, TBitmap& bitmap, TColor key);

// The same with the source as x, y, width and height. A destination size below 1 takes the
// bitmap's; a source size below 1 takes the whole bitmap. clNone draws plainly with the canvas's
// copy mode; clDefault keys on the bitmap's bottom-left pixel; a monochrome bitmap keys on
// white. Holds the bitmap's canvas lock and keeps its change notification quiet meanwhile.
void ColorKeyStretchBitmap(TCanvas& canvas, TBitmap& bitmap, TColor key, int x, int y, int width,
                           int height, int sourceX, int sourceY, int sourceWidth, int sourceHeight);

// Copies the source rectangle of src stretched into the destination rectangle of dest, leaving
// the destination as it was wherever the source pixel has the key colour (as seen through
// dest's format).
void ColorKeyStretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sourceX,
                        int sourceY, int sourceWidth, int sourceHeight, const HPALETTE& palette,
                        TColor key);
