#include "platform/base/recursive_lock.h"

#include <chrono>
#include <thread>

void TRecursiveLock::Acquire() {
    if (mutex_.try_lock()) return;
    const WaitHook hook = waitHook_.load(std::memory_order_acquire);
    if (hook == nullptr || !hook()) {
        mutex_.lock();
        return;
    }
    // This thread has work to serve while it waits: short pauses, serving in between. Not a
    // timed lock: its steady-clock wait is invisible to the thread sanitizer, which then
    // reports every contended lock as released by a thread that never took it.
    while (!mutex_.try_lock()) {
        hook();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
