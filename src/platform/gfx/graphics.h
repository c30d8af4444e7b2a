#pragma once
// The graphic base class: something with a size that can draw itself scaled into a rectangle of
// a canvas, with change and progress notifications.

#include <string>

#include "platform/base/object.h"
#include "platform/gfx/events.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/palette.h"

class TCanvas;

class TGraphic : public TPersistent {
public:
    ANIMPAD_CLASS_NAME(TGraphic)

    // True when there is no picture to draw.
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;

    // Draws the picture scaled into rect on canvas. Callers normally go through the canvas's
    // StretchDraw, which also raises the canvas's change notifications.
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;

    // The palette the picture wants, or null.
    virtual HPALETTE Palette() { return nullptr; }

    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);

    // Set by every change (NotifyChange); SetModified(true) is a change itself.
    bool Modified() const { return modified_; }
    void SetModified(bool value);

    // Whether the picture's palette changed since somebody last dealt with it.
    bool PaletteModified() const { return paletteModified_; }
    void SetPaletteModified(bool value) { paletteModified_ = value; }

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
    const TProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TProgressEvent handler) { onProgress_ = std::move(handler); }

    // Marks the graphic modified and fires OnChange.
    virtual void NotifyChange();
    void FireChange();
    void FireProgress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                      const std::string& message);

protected:
    // For subclasses that copy or prepare state without announcing each step.
    void StoreTransparent(bool value) { transparent_ = value; }
    void MarkModified() { modified_ = true; }

private:
    bool transparent_ = false;
    bool modified_ = false;
    bool paletteModified_ = false;
    TNotifyEvent onChange_;
    TProgressEvent onProgress_;
};

// The process-wide mode in which every draw of a non-empty bitmap onto a canvas holds that
// bitmap's canvas lock for the draw. Off at start; once switched on it stays on.
void EnableLockedBitmapDraw();
bool LockedBitmapDrawEnabled();
