#include "platform/gfx/graphics.h"

#include <atomic>

namespace {
std::atomic<bool> lockedBitmapDraw{false};
}

void TGraphic::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    NotifyChange();
}

void TGraphic::SetModified(bool value) {
    if (value) {
        NotifyChange();
    } else {
        modified_ = false;
    }
}

void TGraphic::NotifyChange() {
    modified_ = true;
    FireChange();
}

void TGraphic::FireChange() {
    if (onChange_) onChange_(this);
}

void TGraphic::FireProgress(TProgressStage stage, int percentDone, bool redrawNow,
                            const TRect& rect, const std::string& message) {
    if (onProgress_) onProgress_(this, stage, percentDone, redrawNow, rect, message);
}

void EnableLockedBitmapDraw() { lockedBitmapDraw.store(true, std::memory_order_release); }

bool LockedBitmapDrawEnabled() { return lockedBitmapDraw.load(std::memory_order_acquire); }
