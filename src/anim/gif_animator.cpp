#include "anim/gif_animator.h"

#include <algorithm>
#include <mutex>

#include "anim/interval_timer.h"
#include "gif/gif_image.h"
#include "platform/base/stream.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/color_key_blit.h"
#include "platform/gfx/graphics.h"
#include "platform/vcl/class_registry.h"
#include "platform/vcl/paint_copy_scope.h"
#include "platform/vcl/properties.h"
#include "platform/vcl/win_control.h"

namespace {

constexpr uint32_t kShortestFrameDelayMs = 50;
constexpr uint32_t kLongestFrameDelayMs = 10000;

// The stored "Image.Data": the image's properties are applied to the control, so that reading
// the data goes through the control's setter and its lock.
const TPropertyTable& ImageProperties() {
    static const TPropertyTable table({
        Publish("Data", &TGIFAnimator::SetImageData),
    });
    return table;
}

TPropertyEntry PublishImage() {
    TPropertyEntry entry;
    entry.name = "Image";
    entry.subObject = [](TPersistent& instance) {
        return TPropertyEntry::Nested{&instance, &ImageProperties()};
    };
    return entry;
}

}  // namespace

TGIFAnimator::TGIFAnimator(TComponent* owner)
    : TImageControl(owner), image_(std::make_unique<TGIFImage>()) {
    frameTimer_ = new TIntervalTimer(this);
    SetAutoSize(true);
    SetDisplayedGraphic(image_.get());
    image_->SetOnChange([this](TObject*) { ImageContentChanged(); });
}

TGIFAnimator::~TGIFAnimator() {
    Destroying();
    {
        std::lock_guard lock(eventMutex_);
        onStart_ = nullptr;
        onStop_ = nullptr;
        onChange_ = nullptr;
        onFrameChanged_ = nullptr;
    }
    SetAnimate(false);
    // Frees the timer, which waits for a tick in progress (serving hand-overs meanwhile); from
    // then on no tick runs and none can start, so the composite and the image can go.
    DestroyComponents();
    frameTimer_ = nullptr;
    composer_.DropCache();
    image_->SetOnChange(nullptr);
    SetDisplayedGraphic(nullptr);
    image_.reset();
}

const TPropertyTable& TGIFAnimator::Properties() const {
    static const TPropertyTable table(
        TImageControl::Properties(),
        {
            Publish("AsyncDrawing", &TGIFAnimator::SetAsyncDrawing),
            Publish("Animate", &TGIFAnimator::SetAnimate),
            Publish("Center", &TGIFAnimator::SetCenter),
            Publish("FrameIndex", &TGIFAnimator::SetFrameIndex),
            PublishImage(),
            Publish("Loop", &TGIFAnimator::SetLoop),
            Publish("Stretch", &TGIFAnimator::SetStretch),
            Publish("Transparent", &TGIFAnimator::SetTransparent),
            Publish("OnStart", &TGIFAnimator::SetOnStart),
            Publish("OnStop", &TGIFAnimator::SetOnStop),
            Publish("OnChange", &TGIFAnimator::SetOnChange),
            Publish("OnFrameChanged", &TGIFAnimator::SetOnFrameChanged),
        });
    return table;
}

// ---- properties

void TGIFAnimator::SetAnimate(bool value) {
    if (value == animate_) return;
    {
        // A tick in progress ends before playback starts or stops: whoever stopped it sees no
        // frame land afterwards.
        TLockGuard drawLock(DrawLock());
        if (value) {
            frameTimer_->SetOnTimer([this](TObject* sender) { AdvanceFrame(sender); });
            frameTimer_->SetEnabled(true);
            animate_ = frameTimer_->Enabled();
        } else {
            frameTimer_->SetEnabled(false);
            frameTimer_->SetOnTimer(nullptr);
            animate_ = false;
        }
    }
    if (value) {
        FireStart();
    } else {
        FireStop();
        GraphicChanged();
    }
}

void TGIFAnimator::SetImage(TGIFImage* image) {
    TLockGuard drawLock(DrawLock());
    image_->AssignFrom(image);
}

void TGIFAnimator::SetImageData(std::span<const uint8_t> data) {
    TLockGuard drawLock(DrawLock());
    TReadOnlyMemoryStream stream(data);
    try {
        image_->ReadEmbeddedImageData(stream);
    } catch (...) {
        // A failed read has already reset the image and may have left some frames in it, but
        // it announces no change: what was cached for the old image must go all the same.
        SyncWithImage();
        GraphicChanged();
        throw;
    }
}

void TGIFAnimator::SetFrameIndex(int32_t index) {
    if (index == FrameIndex() || index >= image_->FrameCount() || index < 0) return;
    {
        TLockGuard drawLock(DrawLock());
        frameIndex_ = index;
        frameTimer_->SetInterval(CurrentFrameDelay());
    }
    FireFrameChanged();
    GraphicChanged();
}

void TGIFAnimator::SetStretch(bool value) { SetDrawingOption(stretch_, value); }
void TGIFAnimator::SetCenter(bool value) { SetDrawingOption(center_, value); }
void TGIFAnimator::SetTransparent(bool value) { SetDrawingOption(transparent_, value); }

void TGIFAnimator::SetDrawingOption(std::atomic<bool>& option, bool value) {
    if (value == option.load(std::memory_order_relaxed)) return;
    {
        TLockGuard drawLock(DrawLock());
        option = value;
    }
    GraphicChanged();
    if (animate_) Repaint();
}

void TGIFAnimator::SetAsyncDrawing(bool value) {
    if (value == AsyncDrawing()) return;
    TLockGuard drawLock(DrawLock());
    if (value) EnableLockedBitmapDraw();
    frameTimer_->SetSyncEvent(!value);
    asyncDrawing_ = value;
}

// ---- events

void TGIFAnimator::SetEvent(TNotifyEvent& event, TNotifyEvent handler) {
    std::lock_guard lock(eventMutex_);
    event = std::move(handler);
}

void TGIFAnimator::Fire(const TNotifyEvent& event) {
    TNotifyEvent handler;
    {
        std::lock_guard lock(eventMutex_);
        handler = event;
    }
    if (handler) handler(this);
}

bool TGIFAnimator::HasOnFrameChanged() const {
    std::lock_guard lock(eventMutex_);
    return static_cast<bool>(onFrameChanged_);
}

// ---- image changes

void TGIFAnimator::SyncWithImage() {
    TLockGuard drawLock(DrawLock());
    composer_.DropCache();
    frameIndex_ = image_->ActiveFrame();
    if (FrameIndex() >= 0 && image_->FrameCount() > 0)
        frameTimer_->SetInterval(CurrentFrameDelay());
}

void TGIFAnimator::ImageContentChanged() {
    SyncWithImage();
    GraphicChanged();
    FireChange();
}

uint32_t TGIFAnimator::CurrentFrameDelay() const {
    const int32_t count = image_->FrameCount();
    const int32_t index = FrameIndex();
    if (index < 0 || index >= count || count < 2) return 0;
    const uint32_t delay = image_->FrameAt(index)->DelayMs();
    return std::clamp(delay, kShortestFrameDelayMs, kLongestFrameDelayMs);
}

HPALETTE TGIFAnimator::QueryPalette() {
    if (image_->IsEmpty()) return nullptr;
    return image_->Palette();
}

// ---- size

void TGIFAnimator::FitToImage() {
    if (Loading() || !AutoSize() || image_->IsEmpty()) return;
    SetBounds(Left(), Top(), image_->LogicalWidth(), image_->LogicalHeight());
}

bool TGIFAnimator::ConstrainAutoSize(int& newWidth, int& newHeight) {
    if (Designing() || image_ == nullptr || image_->IsEmpty()) return true;
    switch (Align()) {
    case TAlign::alNone:
        newWidth = image_->LogicalWidth();
        newHeight = image_->LogicalHeight();
        break;
    case TAlign::alLeft:
    case TAlign::alRight:
        newWidth = image_->LogicalWidth();
        break;
    case TAlign::alTop:
    case TAlign::alBottom:
        newHeight = image_->LogicalHeight();
        break;
    case TAlign::alClient:
    case TAlign::alCustom:
        break;
    }
    return true;
}

// ---- playback

void TGIFAnimator::AdvanceFrame(TObject*) {
    if (ControlState().Contains(TControlStateFlag::csPaintCopy) || !Visible()) return;
    TWinControl* parent = Parent();
    if (parent == nullptr || !parent->HandleAllocated()) return;

    std::unique_lock drawLock(DrawLock());
    // Image changes happen under DrawLock, so the frame count is only read under it.
    const int32_t count = image_->FrameCount();
    if (count < 2) return;
    frameIndex_ = FrameIndex() < count - 1 ? FrameIndex() + 1 : 0;
    try {
        if (HasOnFrameChanged()) {
            // The handler belongs to the UI thread and may well use this control's setters,
            // which take DrawLock: a tick from another thread hands it over without holding
            // any of our locks, or the UI thread would wait for a lock held by a tick that
            // waits for the UI thread.
            if (IsUIThread()) {
                FireFrameChanged();
            } else {
                drawLock.unlock();
                frameTimer_->CallSynchronized([this] { FireFrameChanged(); });
                drawLock.lock();
            }
        }
        TCanvasLock canvasLock(*Canvas());
        PaintNow();
    } catch (...) {
        if (!drawLock.owns_lock()) drawLock.lock();
        UpdateIntervalAfterTick();
        throw;
    }
    UpdateIntervalAfterTick();
    const bool playedToTheEnd = !Loop() && FrameIndex() == 0;
    drawLock.unlock();
    // FinishPlayback (and the OnStop it fires) runs on the UI thread, for the same reason
    // without our locks.
    if (playedToTheEnd) frameTimer_->CallSynchronized([this] { FinishPlayback(); });
}

void TGIFAnimator::UpdateIntervalAfterTick() {
    const int32_t index = FrameIndex();
    if (index >= 0 && index < image_->FrameCount()) frameTimer_->SetInterval(CurrentFrameDelay());
}

void TGIFAnimator::FinishPlayback() { SetAnimate(false); }

// ---- painting

void TGIFAnimator::Paint() {
    RenderClientArea();
    if (image_->HasTransparency() || image_->IsEmpty()) DrawDesignFrame();
}

void TGIFAnimator::DrawImageContent() {
    TCanvas& canvas = *Canvas();
    if (image_->HasTransparency() || image_->IsEmpty()) PaintParentBackground(canvas);
    if (image_->IsEmpty() || image_->LogicalWidth() < 1 || image_->LogicalHeight() < 1) return;
    // An image that was changed without announcing it (a failed read) may have frames while
    // no frame is current yet: then there is nothing to compose.
    const int32_t index = FrameIndex();
    if (index < 0) return;

    const auto [composite, transparentColor] =
        composer_.ComposeFrame(*image_, index, Transparent());
    TCanvasLock compositeLock(*composite->Canvas());
    const int width = composite->Width();
    const int height = composite->Height();
    TRect destination;
    if (Stretch())
        destination = ClientRect();
    else if (Center())
        destination =
            Bounds((ClientWidth() - width) / 2, (ClientHeight() - height) / 2, width, height);
    else
        destination = Bounds(0, 0, width, height);

    if (transparentColor != clNone && Transparent()) {
        ColorKeyStretchBitmapRect(canvas, destination.Left, destination.Top, destination.Width(),
                                  destination.Height(), Rect(0, 0, width, height), *composite,
                                  transparentColor);
    } else {
        canvas.StretchDraw(destination, composite);
    }
}

void TGIFAnimator::PaintParentBackground(TCanvas& canvas) {
    TWinControl* parent = Parent();
    if (parent == nullptr) return;
    TPaintCopyScope parentCopy(*parent);
    const HDC dc = canvas.Handle();
    const TRect bounds = BoundsRect();
    {
        ScopedSaveDC saved(dc);
        OffsetViewportOrgEx(dc, -bounds.Left, -bounds.Top);
        IntersectClipRect(dc, 0, 0, parent->ClientWidth(), parent->ClientHeight());
        parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        parent->PaintWindow(dc);
    }
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* child = parent->Controls(i);
        if (child == this) break;
        if (dynamic_cast<TGraphicControl*>(child) == nullptr || !child->Visible()) continue;
        TRect common;
        if (!IntersectRect(common, child->BoundsRect(), bounds)) continue;
        TPaintCopyScope childCopy(*child);
        ScopedSaveDC saved(dc);
        OffsetViewportOrgEx(dc, child->Left() - bounds.Left, child->Top() - bounds.Top);
        IntersectClipRect(dc, 0, 0, child->Width(), child->Height());
        child->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc));
    }
}

void RegisterGIFAnimatorClass() { RegisterClass<TGIFAnimator>("TGIFAnimator"); }
