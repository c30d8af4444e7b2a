#pragma once
// TImageControl: a windowless control that paints through an off-screen buffer and can paint
// itself at once from any thread; the base of the animated control.
//
// Every paint renders the whole client area into a temporary bitmap and copies it to the
// target in one block transfer, so nobody ever sees a half-drawn picture. From the UI thread
// PaintNow is the immediate repaint (the controls above are repainted too); from any other
// thread it paints straight onto the parent's surface through a window device context, whose
// release presents what was drawn without waiting for the UI thread.
//
// Locks, outermost first: DrawLock (for subclasses, never taken here), then the canvas lock
// (held by the whole outer paint pass). Both are recursive and, on the UI thread, serve
// hand-overs while they wait.

#include <atomic>
#include <thread>

#include "platform/base/recursive_lock.h"
#include "platform/vcl/graphic_control.h"

class TGraphic;

class TImageControl : public TGraphicControl {
public:
    ANIMPAD_CLASS_NAME(TImageControl)

    explicit TImageControl(TComponent* owner);
    ~TImageControl() override;

    TRecursiveLock& DrawLock() { return drawLock_; }
    void EnterDrawLock() { drawLock_.Enter(); }
    void LeaveDrawLock() { drawLock_.Leave(); }

    // Paints the control now, from whichever thread calls it.
    void PaintNow();

    // Fills the client area with Color, then draws the image (DrawImageContent).
    void RenderClientArea();
    // Only at design time, which this program never has: a dashed frame along the edges.
    void DrawDesignFrame();

    // Tells the parent form that the displayed graphic's palette changed; true when told.
    bool NotifyPaletteChange();
    // The displayed graphic changed: fit the size, deal with its palette, repaint.
    void GraphicChanged();

    // True on the thread that runs DrawImageContent of this control, while it runs; other
    // threads never see another thread's paint in progress.
    bool PaintingImage() const {
        return paintingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // True while the paint message's inner, off-screen pass runs (read under the canvas lock).
    bool BufferedPass() const { return bufferedPass_; }

    TGraphic* DisplayedGraphic() const { return displayedGraphic_; }

    TAccessibleRole AccessibleRole() const override { return TAccessibleRole::arImage; }

    // Outer pass: renders into a buffer of the client size and copies it to the message's
    // context; inner pass: the graphic control's own painting on the buffer.
    void WMPaint(TPaintMessage& message) override;

protected:
    // Draws the image on Canvas(); called only from RenderClientArea.
    virtual void DrawImageContent() = 0;

    // The subclass owns the graphic; the base only reads it.
    void SetDisplayedGraphic(TGraphic* graphic) { displayedGraphic_ = graphic; }

private:
    void PaintFromOtherThread();

    TRecursiveLock drawLock_;
    std::atomic<std::thread::id> paintingThread_{};
    bool bufferedPass_ = false;
    TGraphic* displayedGraphic_ = nullptr;
};
