#include "platform/base/recursive_lock.h"

#include <chrono>

void TRecursiveLock::Enter() {
    if (mutex_.try_lock()) return;
    const WaitHook hook = waitHook_.load(std::memory_order_acquire);
    if (hook == nullptr || !hook()) {
        mutex_.lock();
        return;
    }
    // This thread has work to serve while it waits: short waits, serving in between.
    while (!mutex_.try_lock_for(std::chrono::milliseconds(1))) hook();
}
