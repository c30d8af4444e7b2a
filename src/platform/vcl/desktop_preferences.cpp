#include "platform/vcl/desktop_preferences.h"

#include <atomic>

namespace {
// Set on the UI thread, read by whoever decides whether to play something.
std::atomic<bool> animationsAllowed{true};
}  // namespace

bool DesktopAllowsAnimations() { return animationsAllowed.load(std::memory_order_relaxed); }

void SetDesktopAllowsAnimations(bool allowed) {
    animationsAllowed.store(allowed, std::memory_order_relaxed);
}
