#pragma once
// TGIFAnimator: the windowless control that shows a GIF image and plays it.
//
// Its timer steps through the frames. With AsyncDrawing on, a tick runs on the timer's worker
// thread and paints the new frame from there, straight onto the parent's surface; with it off,
// the tick runs on the UI thread and the frame is shown by the immediate repaint. Each paint
// composes the whole picture of the current frame and draws it centred, stretched or at the
// top-left corner, keyed on the image's transparent colour over what lies beneath the control.
//
// Threads and locks: property setters belong to the UI thread and hold DrawLock while they
// change what a tick reads. A tick holds DrawLock while it advances and paints, and the canvas
// lock around its paint; it hands OnFrameChanged and the end of playback to the UI thread
// without holding either, so those handlers may use the control freely. Hand the image to
// SetImage or SetImageData (or change Image() under DrawLock); the image model itself takes no
// locks. Destruction stops the timer and waits for a running tick (serving hand-overs
// meanwhile) before it frees anything a tick could touch.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "anim/frame_composer.h"
#include "anim/image_control.h"
#include "platform/gfx/events.h"

class TGIFImage;
class TIntervalTimer;

class TGIFAnimator : public TImageControl {
public:
    ANIMPAD_CLASS_NAME(TGIFAnimator)

    explicit TGIFAnimator(TComponent* owner);
    ~TGIFAnimator() override;

    const TPropertyTable& Properties() const override;

    bool Animate() const { return animate_; }
    void SetAnimate(bool value);

    // The image shown. SetImage makes it a copy of image; the caller keeps its object.
    TGIFImage* Image() const { return image_.get(); }
    void SetImage(TGIFImage* image);
    // Reads embedded image data (a 4-byte length, then the GIF stream) into the image: the
    // stored form of Image.Data.
    void SetImageData(std::span<const uint8_t> data);

    TIntervalTimer* FrameTimer() const { return frameTimer_; }

    int32_t FrameIndex() const { return frameIndex_.load(std::memory_order_relaxed); }
    // Values outside 0 to FrameCount - 1, and the current value, are dropped.
    void SetFrameIndex(int32_t index);

    bool Stretch() const { return stretch_.load(std::memory_order_relaxed); }
    void SetStretch(bool value);
    bool Center() const { return center_.load(std::memory_order_relaxed); }
    void SetCenter(bool value);
    bool Transparent() const { return transparent_.load(std::memory_order_relaxed); }
    void SetTransparent(bool value);
    bool Loop() const { return loop_.load(std::memory_order_relaxed); }
    void SetLoop(bool value) { loop_.store(value, std::memory_order_relaxed); }
    bool AsyncDrawing() const { return asyncDrawing_.load(std::memory_order_relaxed); }
    void SetAsyncDrawing(bool value);

    // The composite cache of the current image (read it under the canvas lock).
    const TFrameComposer& Composer() const { return composer_; }

    // The wait after the current frame in milliseconds, 50 to 10000; 0 when there is no
    // current frame or fewer than two frames.
    uint32_t CurrentFrameDelay() const;

    // The timer's tick: advance one frame (wrapping) and paint it.
    void AdvanceFrame(TObject* sender);
    // Ends playback: Animate becomes False.
    void FinishPlayback();

    // The image's palette, or none while it is empty.
    HPALETTE QueryPalette();
    HPALETTE GetPalette() override { return QueryPalette(); }

    // Sets the size to the image's logical screen when AutoSize is on (not while loading).
    void FitToImage();
    void AdjustSize() override { FitToImage(); }
    // Proposes the image's size in the directions the alignment leaves free.
    bool ConstrainAutoSize(int& newWidth, int& newHeight);
    bool CanAutoSize(int& newWidth, int& newHeight) override {
        return ConstrainAutoSize(newWidth, newHeight);
    }

    // Paints what lies beneath the control (the parent's background and own painting, then the
    // windowless controls below this one) onto canvas, whose origin is this control's corner.
    void PaintParentBackground(TCanvas& canvas);

    // What assistive technology is told the picture shows.
    std::string AccessibleDescription() const override { return "Animation"; }

    // Events; each fires with this control as sender when assigned. Safe to set from the UI
    // thread while ticks run.
    void SetOnStart(TNotifyEvent handler) { SetEvent(onStart_, std::move(handler)); }
    void SetOnStop(TNotifyEvent handler) { SetEvent(onStop_, std::move(handler)); }
    void SetOnChange(TNotifyEvent handler) { SetEvent(onChange_, std::move(handler)); }
    void SetOnFrameChanged(TNotifyEvent handler) { SetEvent(onFrameChanged_, std::move(handler)); }
    bool HasOnFrameChanged() const;
    void FireChange() { Fire(onChange_); }
    void FireFrameChanged() { Fire(onFrameChanged_); }
    void FireStart() { Fire(onStart_); }
    void FireStop() { Fire(onStop_); }

protected:
    void Paint() override;
    void DrawImageContent() override;

private:
    // The handler of the image's change event.
    void ImageContentChanged();
    // Under DrawLock: drop the composite, take the frame from the image, set the interval.
    void SyncWithImage();
    // The wait before the next tick, once a tick has painted (or failed to).
    void UpdateIntervalAfterTick();
    // Stores one of the settings that say how the picture is placed and keyed (Stretch, Center,
    // Transparent) under DrawLock, then shows the change; the composite is kept.
    void SetDrawingOption(std::atomic<bool>& option, bool value);
    void SetEvent(TNotifyEvent& event, TNotifyEvent handler);
    void Fire(const TNotifyEvent& event);

    std::atomic<bool> animate_{false};
    std::unique_ptr<TGIFImage> image_;
    TIntervalTimer* frameTimer_ = nullptr;  // owned as a component
    std::atomic<int32_t> frameIndex_{0};
    std::atomic<bool> stretch_{false};
    std::atomic<bool> loop_{true};
    std::atomic<bool> center_{false};
    std::atomic<bool> transparent_{true};
    TFrameComposer composer_;
    std::atomic<bool> asyncDrawing_{false};

    // Events are copied under this lock and called outside it.
    mutable std::mutex eventMutex_;
    TNotifyEvent onStart_;
    TNotifyEvent onStop_;
    TNotifyEvent onChange_;
    TNotifyEvent onFrameChanged_;
};

// Lets stored descriptions name the class "TGIFAnimator". Registering again does no harm.
void RegisterGIFAnimatorClass();
